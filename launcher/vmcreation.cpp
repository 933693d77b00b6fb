#include "vmcreation.h"

#include "messages.h"

#include <QFileInfo>
#include <QLatin1String>

JavaVM *javaVmSlot = nullptr;

QStringList resolvePathList(const QStringList &elements, const QDir &launcherDirectory)
{
    QStringList resolved;
    resolved.reserve(elements.size());
    for (const QString &element : elements) {
        const QString canonical = QFileInfo(launcherDirectory.filePath(element)).canonicalFilePath();
        resolved.append(QDir::toNativeSeparators(canonical));
    }
    return resolved;
}

// The JVM reads an empty element of the class or library path as the current directory, so
// entries that did not resolve are left out of the joined value rather than kept as empty ones.
static QByteArray joinedPathValue(const QStringList &resolved)
{
    QStringList present;
    for (const QString &entry : resolved) {
        if (!entry.isEmpty())
            present.append(entry);
    }
    return present.join(QDir::listSeparator()).toUtf8();
}

static void appendPathOption(QByteArrayList &options, const QByteArray &name,
                             const QStringList &resolved)
{
    const QByteArray value = joinedPathValue(resolved);
    if (!value.isEmpty())
        options.append(name + value);
}

// A JvmOptions entry can name a file of the application's folder, wherever that folder lies
// and whichever directory the launcher is started from.
static QByteArray withLauncherDirectory(QByteArray option, const QDir &launcherDirectory)
{
    return option.replace(QByteArrayLiteral("$APPDIR"), QDir::toNativeSeparators(launcherDirectory.absolutePath()).toUtf8());
}

static bool startsWithAnyPrefix(const char *argument, const QStringList &prefixes)
{
    const QLatin1String text(argument);
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv)
{
    JvmLaunch launch;
    launch.jniVersion = jint(minimumJniVersion(parameters));

    const QStringList classes = resolvePathList(classPath(parameters), launcherDirectory);
    const QStringList modules = resolvePathList(modulePath(parameters), launcherDirectory);
    const QStringList libraries = resolvePathList(libraryPath(parameters), launcherDirectory);

    appendPathOption(launch.jvmOptions, QByteArrayLiteral("-Djava.class.path="), classes);
    if (!modules.isEmpty()) {
        appendPathOption(launch.jvmOptions, QByteArrayLiteral("--module-path="), modules);
        launch.jniVersion = JNI_VERSION_1_8;
    }
    appendPathOption(launch.jvmOptions, QByteArrayLiteral("-Djava.library.path="), libraries);

    const QByteArray addModules = QByteArrayLiteral("--add-modules=");
    bool modulesGiven = false;
    for (const QByteArray &bytes : jvmOptions(parameters)) {
        // The JVM reads an option as a C string, up to a zero byte in it; so does everything
        // here that looks at the option, the options line and the hook's name among them.
        const QByteArray option = withLauncherDirectory(QByteArray(bytes.constData()), launcherDirectory);
        if (option.isEmpty())
            continue;
        launch.jvmOptions.append(option);
        modulesGiven = modulesGiven || option.startsWith(addModules);
    }

    const QStringList prefixes = jvmArgumentPrefixes(parameters);
    for (int i = 1; i < argc; ++i) {
        if (startsWithAnyPrefix(argv[i], prefixes))
            launch.jvmOptions.append(QByteArray(argv[i]));
        else
            launch.programArguments.append(argv[i]);
    }

    if (!modules.isEmpty() && !modulesGiven)
        launch.jvmOptions.append(QByteArrayLiteral("--add-modules=ALL-MODULE-PATH,ALL-DEFAULT"));
    return launch;
}

void printJvmOptionsLine(const JvmLaunch &launch)
{
    printMessage("JVM options: %s\n", launch.jvmOptions.join(' '));
}

static void fillOptionArray(JvmLaunch &launch)
{
    const QByteArray hookOption = QByteArrayLiteral("vfprintf");
    launch.optionArray.clear();
    launch.optionArray.reserve(launch.jvmOptions.size());
    for (const QByteArray &option : std::as_const(launch.jvmOptions)) {
        JavaVMOption entry;
        entry.optionString = const_cast<char *>(option.constData());
        entry.extraInfo = option == hookOption ? reinterpret_cast<void *>(&formattedOutputHook)
                                               : nullptr;
        launch.optionArray.append(entry);
    }
}

static JNIEnv *failVmCreation(JvmLaunch &launch)
{
    releaseLaunchData(launch);
    releaseJvmLibrary();
    return nullptr;
}

JNIEnv *createVm(const JvmEntryPoints &entryPoints, JvmLaunch &launch)
{
    fillOptionArray(launch);
    JavaVMInitArgs initArgs;
    initArgs.version = launch.jniVersion;
    initArgs.nOptions = jint(launch.optionArray.size());
    initArgs.options = launch.optionArray.data();
    initArgs.ignoreUnrecognized = JNI_FALSE;

    if (entryPoints.getDefaultJavaVmInitArgs(&initArgs) != JNI_OK) {
        printMessage("Unable to get default init args for Java Virtual Machine.\n"
                     "MinimumJNIVersion: %s\n",
                     messageText(QString::number(launch.jniVersion, 16)));
        printJvmOptionsLine(launch);
        return failVmCreation(launch);
    }

    JNIEnv *env = nullptr;
    const jint created = entryPoints.createJavaVm(&javaVmSlot, reinterpret_cast<void **>(&env),
                                                  &initArgs);
    if (created != JNI_OK || !javaVmSlot) {
        javaVmSlot = nullptr;
        printMessage("Unable to create Java Virtual Machine\n");
        printJvmOptionsLine(launch);
        return failVmCreation(launch);
    }
    return env;
}

void destroyJavaVm()
{
    if (javaVmSlot)
        javaVmSlot->DestroyJavaVM();
    javaVmSlot = nullptr;
}

void releaseLaunchData(JvmLaunch &launch)
{
    // The option array points into the option list and goes first.
    launch.optionArray = QList<JavaVMOption>();
    launch.programArguments = QList<const char *>();
    launch.jvmOptions = QByteArrayList();
}

jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments)
{
    return std::vfprintf(stream, format, arguments);
}
