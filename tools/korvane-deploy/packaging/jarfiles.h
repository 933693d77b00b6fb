#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A jar is a zip file, which is read from its end: the record that closes its central
// directory. jdeps says only "zip END header not found" of a file without one, not which
// file it is; this finds it.

// The longest a zip file's closing record is: 22 bytes and a comment of up to 65535.
constexpr qsizetype largestZipEndRecord = 22 + 65535;

// Where the record that ends a zip file starts in `tail`, the last bytes of a file (at most
// largestZipEndRecord of them, all of a smaller file), such that its comment reaches the end
// exactly; -1 when there is none.
qsizetype zipEndRecordOffset(const QByteArray &tail);

// The first of the jars that is no zip file, or an empty text when all are.
QString firstJarThatIsNoZip(const QStringList &jars);
