#include "platform.h"

#include <QByteArrayList>
#include <QFileInfo>

QString executableFilePath()
{
    // The kernel's own link to the file it runs, with every link on the way resolved.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString jvmLibraryFilePattern()
{
    return QStringLiteral("lib%1.so");
}

QString javaLibraryDirectoryName()
{
    return QStringLiteral("lib");
}

QString javaLauncherFileName()
{
    return QStringLiteral("java");
}

QLibrary::LoadHints jvmLibraryLoadHints()
{
    // RTLD_DEEPBIND is left out: it breaks the JVM's signal chaining and cannot be combined
    // with AddressSanitizer.
    return QLibrary::ResolveAllSymbolsHint | QLibrary::ExportExternalSymbolsHint;
}

void findJvmImportsIn(const QDir &)
{
}

bool isAbsoluteSearchPath(const QString &path)
{
    return path.startsWith(QLatin1Char('/'));
}

char pathListSeparator()
{
    return ':';
}

char directorySeparator()
{
    return '/';
}

QStringList javaHomeCandidatePatterns()
{
    return { QStringLiteral("%1/bin/java"), QStringLiteral("%1/jre/bin/java") };
}

QString pathCandidatePattern()
{
    return QStringLiteral("%1/java");
}

QStringList javaHomeLauncherPaths()
{
    return { QStringLiteral("bin/java"), QStringLiteral("jre/bin/java") };
}

QString findProgramOutsideCurrentDirectory(const QString &name)
{
    // An empty or relative PATH entry stands for the current directory: skip those.
    const QByteArrayList entries = qgetenv("PATH").split(pathListSeparator());
    for (const QByteArray &entry : entries) {
        const QString directory = QString::fromLocal8Bit(entry);
        if (!isAbsoluteSearchPath(directory))
            continue;
        const QFileInfo program(directory + QLatin1Char('/') + name);
        if (program.isFile() && program.isExecutable())
            return program.absoluteFilePath();
    }
    return QString();
}

RegistryReader systemRegistry()
{
    return { [](const QString &, const QString &, const QString &) { return QString(); },
             [](const QString &, const QString &) { return false; } };
}
