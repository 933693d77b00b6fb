#pragma once

#include <QByteArray>
#include <QFile>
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

// What stands at a path itself: a link at its end is not followed. A junction, or any other
// reparse point, counts as a link on Windows: it leads elsewhere as a link does.
enum class EntryType { Missing, File, Directory, Link, Fifo, Socket, CharacterDevice, BlockDevice };
EntryType entryTypeOf(const QString &path);

// Removes the tree at path, or the file or link that stands there, without ever following a
// link or junction: each one met is removed itself, and what it leads to is left alone; so is
// a directory on another file system mounted below it. False, with *error naming what was left,
// when anything could not be removed.
bool removeTree(const QString &path, QString *error);

// Opens a file for reading that must be a regular file, without blocking: a FIFO would wait for
// a writer for ever, a device never end. The type is that of the file opened, not of a name
// looked up before, so that nothing can be put in its place in between. False, with *error
// ("PATH is a FIFO, not a file"), otherwise.
bool openRegularFile(QFile *file, const QString &path, QString *error);

// "PATH is a FIFO, not a file", for what entryTypeOf says stands there.
QString notAFileText(const QString &path, EntryType type);
