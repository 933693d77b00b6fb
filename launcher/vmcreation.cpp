#include "vmcreation.h"

#include "messages.h"

#include <QFileInfo>
#include <QLatin1String>

#include <algorithm>
#include <limits>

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
                             const QByteArray &value)
{
    if (!value.isEmpty())
        options.append(name + value);
}

// With none of its entries there, the class path would be left out and the JVM would take its
// classes from the working directory. The entries are named anyway, absolute: the JVM finds
// nothing there, and the main class failure shows which files were expected.
static QByteArray classPathValue(const QStringList &elements, const QStringList &resolved,
                                 const QDir &launcherDirectory)
{
    const QByteArray value = joinedPathValue(resolved);
    if (!value.isEmpty() || elements.isEmpty())
        return value;
    QStringList absolute;
    for (const QString &element : elements)
        absolute.append(QDir::toNativeSeparators(
                QDir::cleanPath(launcherDirectory.absoluteFilePath(element))));
    return absolute.join(QDir::listSeparator()).toUtf8();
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
                          int argc, char **argv, const QByteArrayList &startupCacheOptions)
{
    JvmLaunch launch;
    launch.jniVersion = jint(minimumJniVersion(parameters));

    const QStringList classElements = classPath(parameters);
    const QStringList classes = resolvePathList(classElements, launcherDirectory);
    const QStringList modules = resolvePathList(modulePath(parameters), launcherDirectory);
    const QStringList libraries = resolvePathList(libraryPath(parameters), launcherDirectory);

    appendPathOption(launch.jvmOptions, QByteArrayLiteral("-Djava.class.path="),
                     classPathValue(classElements, classes, launcherDirectory));
    if (!modules.isEmpty()) {
        appendPathOption(launch.jvmOptions, QByteArrayLiteral("--module-path="),
                         joinedPathValue(modules));
        launch.jniVersion = JNI_VERSION_1_8;
    }
    appendPathOption(launch.jvmOptions, QByteArrayLiteral("-Djava.library.path="),
                     joinedPathValue(libraries));

    launch.jvmOptions += startupCacheOptions;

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
        return nullptr;
    }

    JNIEnv *env = nullptr;
    const jint created = entryPoints.createJavaVm(&javaVmSlot, reinterpret_cast<void **>(&env),
                                                  &initArgs);
    if (created != JNI_OK || !javaVmSlot) {
        javaVmSlot = nullptr;
        printMessage("Unable to create Java Virtual Machine\n");
        printJvmOptionsLine(launch);
        return nullptr;
    }
    return env;
}

void destroyJavaVm()
{
    // DestroyJavaVM waits for the application's non-daemon threads, and the thread that calls
    // it counts among them while it is attached: a thread joining the main thread would wait
    // for ever. Detached, the main thread has ended as far as Java can tell.
    if (javaVmSlot) {
        javaVmSlot->DetachCurrentThread();
        javaVmSlot->DestroyJavaVM();
    }
    javaVmSlot = nullptr;
}

static bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The size of -Xss<size>: decimal digits, then at most one unit; negative when it cannot be read.
static qint64 stackSizeOf(QByteArrayView size)
{
    qint64 unit = 1;
    switch (size.isEmpty() ? '\0' : size.back()) {
    case 'k': case 'K': unit = qint64(1) << 10; break;
    case 'm': case 'M': unit = qint64(1) << 20; break;
    case 'g': case 'G': unit = qint64(1) << 30; break;
    default: break;
    }
    const QByteArrayView digits = unit == 1 ? size : size.chopped(1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return -1;
    bool parsed = false;
    const qint64 count = digits.toLongLong(&parsed, 10);
    if (!parsed || count > std::numeric_limits<qint64>::max() / unit)
        return -1;
    return count * unit;
}

qint64 vmThreadStackSize(const QByteArrayList &jvmOptions)
{
    static constexpr QByteArrayView stackOption = "-Xss";
    // A thread needs some stack of its own to start at all; the JVM refuses a size too small
    // for Java itself.
    static constexpr qint64 smallestStack = 64 * 1024;
    for (auto option = jvmOptions.crbegin(); option != jvmOptions.crend(); ++option) {
        if (!option->startsWith(stackOption))
            continue;
        // The JVM takes the last -Xss; it reports one it cannot read when the VM is created.
        const qint64 size = stackSizeOf(QByteArrayView(*option).sliced(stackOption.size()));
        return size > 0 ? qMax(size, smallestStack) : 0;
    }
    return 0;
}

jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments)
{
    return std::vfprintf(stream, format, arguments);
}
