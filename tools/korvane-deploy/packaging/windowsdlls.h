#pragma once

#include <QString>
#include <QStringList>

// The DLLs a Windows program needs beside it, found the way the Windows loader finds them:
// from the import table of the program and, in turn, of each DLL it imports.

struct WindowsDlls
{
    QStringList found;           // absolute paths, each DLL once, in the order met
    QStringList leftToWindows;   // imports in none of the directories: the system's own
};

// Follows the imports of `program` through the DLLs found in `directories`, searched in
// order, names compared without regard to case, as Windows does. A DLL in none of them is
// taken for one of Windows's own, except a Qt DLL, which Windows never has: that is an error,
// as is a DLL whose imports cannot be read.
bool findImportedDlls(const QString &program, const QStringList &directories, WindowsDlls *dlls,
                      QString *error);

// Where a Windows launcher's DLLs are found when no --dll-path is given: beside the launcher,
// then in the absolute PATH entries, as Windows finds them when the launcher runs where it was
// built; without the Windows directory, whose DLLs every Windows has.
QStringList defaultDllDirectories(const QString &launcher);
