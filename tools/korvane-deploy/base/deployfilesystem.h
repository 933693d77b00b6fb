#pragma once

#include "deployfiles.h"

// What removeTree needs of the system (deployfiles_unix.cpp, deployfiles_windows.cpp).

// The device a path itself is on; 0 where that cannot be told (Windows, whose mounted
// folders are reparse points, and so links to entryTypeOf).
quint64 fileSystemOf(const QString &path);

// Removes the file, link or empty directory at path itself.
bool removeEntryItself(const QString &path, EntryType type);
