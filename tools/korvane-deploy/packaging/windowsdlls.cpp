/*
 * Follows DLL imports breadth first: a queue starts with the program, and each DLL found in the
 * directories joins it to have its own imports read. Names are handled once, whatever their case,
 * which also ends the walk when DLLs import each other. The default search list is worked out
 * separately from the launcher's place and the environment, and the walk takes whatever list it is
 * given.
 */
#include "windowsdlls.h"

#include "deployfiles.h"
#include "executableimage.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>

namespace {

// A DLL's file in the directories, searched in order, its name compared without case.
QString findDll(const QString &name, const QStringList &directories, QMap<QString, QStringList> *listings)
{
    // The first directory that holds the name wins. Each directory is listed when first needed and
    // kept in *listings, so later names do not read it again.
    for (const QString &directory : directories) {
        auto listing = listings->find(directory);
        if (listing == listings->end())
            listing = listings->insert(directory, QDir(directory).entryList(QDir::Files));
        for (const QString &entry : std::as_const(*listing)) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return QDir(directory).absoluteFilePath(entry);
        }
    }
    return QString();
}

// For comparing only: on Windows "C:\Windows\" becomes "c:/windows", so that spellings of one
// directory match.
QString normalisedDirectory(const QString &path)
{
    return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower();
}

} // namespace

// Fills *dlls as it goes, so after a failure it holds only part of the result.
bool findImportedDlls(const QString &program, const QStringList &directories, WindowsDlls *dlls,
                      QString *error)
{
    // A map and a list: Qt 6.4's QHash and QSet set off a false -Walloc-size-larger-than
    // warning under LTO.
    QMap<QString, QStringList> listings;
    // Lower-case names already dealt with, whether found or left to Windows.
    QStringList met;
    // Each entry: a file whose imports are still to be read.
    QStringList toRead{program};
    while (!toRead.isEmpty()) {
        const QString file = toRead.takeFirst();
        QByteArray image;
        QStringList imports;
        QString why;
        if (!readWholeFile(file, &image, error))
            return false;
        if (!readImportedDlls(image, &imports, &why)) {
            *error = QStringLiteral("cannot read the imports of %1: %2").arg(file, why);
            return false;
        }
        for (const QString &name : std::as_const(imports)) {
            if (met.contains(name.toLower()))
                continue;
            // Noted before the search, so a name found nowhere is also listed only once.
            met.append(name.toLower());
            const QString found = findDll(name, directories, &listings);
            if (!found.isEmpty()) {
                dlls->found.append(found);
                toRead.append(found);
            } else if (name.startsWith(QLatin1String("Qt"), Qt::CaseInsensitive)) {
                *error = QStringLiteral("%1, which %2 imports, is in none of the DLL directories (%3); "
                                        "name the directory of Qt's DLLs with --dll-path")
                                 .arg(name, QFileInfo(file).fileName(),
                                      QDir::toNativeSeparators(directories.join(QLatin1String(", "))));
                return false;
            } else {
                dlls->leftToWindows.append(name);
            }
        }
    }
    return true;
}

QStringList defaultDllDirectories(const QString &launcher)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString windowsDirectory = environment.value(QStringLiteral("SystemRoot"));
    if (windowsDirectory.isEmpty())
        windowsDirectory = environment.value(QStringLiteral("windir"));
    // Stays empty when neither variable is set; then no PATH entry is excluded.
    const QString excluded = windowsDirectory.isEmpty() ? QString() : normalisedDirectory(windowsDirectory);

    QStringList directories{QFileInfo(launcher).absolutePath()};
    for (const QString &entry : environment.value(QStringLiteral("PATH")).split(QDir::listSeparator())) {
        // Skips relative entries, whose meaning depends on the current directory, and the single
        // empty entry that an unset PATH gives.
        if (!QDir::isAbsolutePath(entry))
            continue;
        const QString normalised = normalisedDirectory(entry);
        // The added slash limits the match to whole directory names: "c:/windows/system32" is left
        // out, "c:/windowstools" is kept.
        if (!excluded.isEmpty() && (normalised == excluded || normalised.startsWith(excluded + QLatin1Char('/'))))
            continue;
        if (!directories.contains(QDir::cleanPath(entry)))
            directories.append(QDir::cleanPath(entry));
    }
    return directories;
}
