#include "platform.h"

#include <QByteArrayList>
#include <QFileInfo>

#include <pthread.h>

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

static void *runWork(void *work)
{
    (*static_cast<const std::function<void()> *>(work))();
    return nullptr;
}

bool runOnNewThread(qint64 stackSize, const std::function<void()> &work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_t thread;
    const bool started = pthread_attr_setstacksize(&attributes, size_t(stackSize)) == 0
            && pthread_create(&thread, &attributes, runWork,
                              const_cast<std::function<void()> *>(&work))
                    == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        pthread_join(thread, nullptr);
    return started;
}
