#pragma once

#include <QString>
#include <QStringList>

// jdeps says only "zip END header not found" of a jar that is no zip file, not which file it
// is; this finds it. A jar is read as the launcher reads it to check the start-up cache: by its
// central directory, found from the record at its end.

// The first of the jars that is no zip file, or an empty text when all are.
QString firstJarThatIsNoZip(const QStringList &jars);
