#include "classpathwildcard.h"

#include <algorithm>

static bool isWildcard(const QString &element)
{
    const QString entry = QDir::fromNativeSeparators(element);
    return entry == u"*" || entry.endsWith(u"/*");
}

static QStringList jarsIn(const QString &element, const QDir &launcherDirectory)
{
    // The directory as written, "lib/" of "lib/*"; "" of "*" alone is the launcher directory.
    const QString written = element.chopped(1);
    const QDir directory(launcherDirectory.filePath(written));
    QStringList names = directory.entryList({ QStringLiteral("*.jar"), QStringLiteral("*.JAR") },
                                            QDir::Files | QDir::Hidden | QDir::CaseSensitive,
                                            QDir::Unsorted);
    // The JVM would split such a name into two entries, the second of them relative: taken
    // from the working directory. java leaves such a jar out too.
    names.removeIf([](const QString &name) { return name.contains(QDir::listSeparator()); });
    std::sort(names.begin(), names.end());
    for (QString &name : names)
        name.prepend(written);
    return names;
}

QStringList expandClassPathWildcards(const QStringList &elements, const QDir &launcherDirectory)
{
    QStringList expanded;
    for (const QString &element : elements) {
        if (isWildcard(element))
            expanded += jarsIn(element, launcherDirectory);
        else
            expanded.append(element);
    }
    return expanded;
}
