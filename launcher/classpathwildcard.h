#pragma once

#include <QDir>
#include <QStringList>

// The class path with each wildcard entry expanded, as java does for -cp 'lib/*', which the JVM
// itself does not: an entry whose last part is "*" ("lib/*", or "*" alone for the launcher
// directory itself) stands for the files of that directory whose names end in ".jar" or
// ".JAR", hidden ones too, but none whose name holds the path-list separator, in the order of
// their names (compared character by character, case-sensitively), each as the directory's
// entry joined with the name. A directory that is empty, missing or a file stands for
// nothing. Subdirectories are not entered, and a "*" anywhere else ("lib/*.jar", "*/x.jar") is
// an ordinary character. Other entries are kept as they are.
QStringList expandClassPathWildcards(const QStringList &elements, const QDir &launcherDirectory);
