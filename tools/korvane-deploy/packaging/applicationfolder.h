#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files of an application folder: the copies package makes into it, and the class path
// of the jars it holds.

// Copies the tree at `source` into `target` (created, with its parents), each file with its
// permissions; links are copied as what they point to, so that the copy holds no link that
// leads out of it. A link to a directory that holds the link, or `target`, is refused, as it
// would copy itself for ever. *fileCount gets the number of files.
bool copyDirectoryTree(const QString &source, const QString &target, int *fileCount, QString *error);

// Whether `path` (canonical) is `directory` or lies below it. Directories are compared as
// files, so that another spelling of the same one (its letter case, a short name) counts.
bool isWithin(const QString &path, const QString &directory);

// The canonical form of a path that need not exist yet: its nearest existing ancestor's
// canonical path, with the rest as given.
QString canonicalPathOf(const QString &path);

// A jar, as the launcher takes one for "dir/*" (and java for -cp 'dir/*'): a name that ends in
// ".jar" or ".JAR".
bool isJarName(const QString &name);

// A directory below a folder that holds jars: its path relative to the folder ("app/lib") and
// its jars' names.
struct JarDirectory
{
    QString path;
    QStringList jars;
};

// The directories below `appDirectory` ("app") that hold jars, itself first, each followed by
// those below it; the directories and the jars of each in the order of their names, compared
// character by character, case-sensitively: the order in which the launcher expands "dir/*".
QList<JarDirectory> jarDirectories(const QString &folder, const QString &appDirectory);

// The ClassPath of a folder whose jars lie below `appDirectory`: the main jar first, then every
// other jar in the order of jarDirectories, each relative to the folder ("app/lib/util.jar"),
// so that the same input gives the same order wherever it is packaged.
QStringList folderClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar);

// The same class path in a directory's entries: the main jar, then "DIR/*" for each directory
// of jarDirectories, which the launcher expands to the same jars in the same order (the main
// jar's second place is no matter: the first one on a class path is the one used).
QStringList wildcardClassPath(const QString &folder, const QString &appDirectory, const QString &mainJar);

// The size of the files below a directory, in bytes.
qint64 treeSize(const QString &directory);

// Whether a folder may be put at `final`: where nothing is, or with `replace` where a folder
// or a file is, but not a link or junction. False, with *error, when something is in the way.
bool mayTakePlace(const QString &final, bool replace, QString *error);

// Puts the folder built at `staging` in the place `final`. An existing `final` is refused,
// or, with `replace`, moved aside first to *previous, to be removed once the new folder is
// complete; if the rename fails, it returns.
bool placeFolder(const QString &staging, const QString &final, bool replace, QString *previous,
                 QString *error);

// Undoes placeFolder: the new folder goes back to `staging`, and the earlier one, if any,
// returns to its place.
void takeFolderBack(const QString &staging, const QString &final, const QString &previous);
