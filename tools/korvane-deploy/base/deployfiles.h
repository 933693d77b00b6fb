#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

// File helpers shared by the subcommands. Each failure is reported as one line in *error,
// naming the file, ready for printError.

// No launcher, plug-in or parameter file comes near this size; anything larger is refused
// rather than held in memory.
constexpr qint64 largestReadableFileSize = qint64(512) << 20;

// Reads a regular file of at most largestReadableFileSize bytes.
bool readWholeFile(const QString &path, QByteArray *contents, QString *error);

// Offsets of every occurrence of needle in haystack, overlapping ones included, in order.
QList<qsizetype> findAllOccurrences(const QByteArray &haystack, const QByteArray &needle);

// Writes contents to a temporary file beside path and renames it over path, so that path is
// either replaced whole or left as it was; no temporary file stays behind on failure.
bool writeFileAtomically(const QString &path, const QByteArray &contents,
                         QFileDevice::Permissions permissions, QString *error);

// True when both paths name the same existing file. Names cannot tell: a file has other
// spellings (letter case and a short name on Windows, a hard link anywhere), so the system's
// identity of the file is compared (deployfiles_unix.cpp, deployfiles_windows.cpp).
bool isSameFile(const QString &first, const QString &second);
