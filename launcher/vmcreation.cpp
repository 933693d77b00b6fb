#include "vmcreation.h"

#include "classpathwildcard.h"
#include "creationreport.h"
#include "jvmoptionsline.h"
#include "messages.h"
#include "splashscreen.h"
#include "platform.h"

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
// and whichever directory the launcher is started from. "$$APPDIR" is the way to write the
// text "$APPDIR" itself; read from the left, so "$$$APPDIR" is "$" and that text. The JVM reads
// an option as a C string, up to a zero byte in it; so does everything here that looks at the
// option, the options line and the hook's name among them.
QByteArray stampedJvmOption(const QByteArray &bytes, const QDir &launcherDirectory)
{
    static constexpr QByteArrayView variable = "$APPDIR";
    static constexpr QByteArrayView escaped = "$$APPDIR";
    const QByteArray option(bytes.constData());
    const QByteArray directory = QDir::toNativeSeparators(launcherDirectory.absolutePath()).toUtf8();
    QByteArray expanded;
    for (qsizetype i = 0; i < option.size();) {
        const QByteArrayView rest = QByteArrayView(option).sliced(i);
        if (rest.startsWith(escaped)) {
            expanded += variable;
            i += escaped.size();
        } else if (rest.startsWith(variable)) {
            expanded += directory;
            i += variable.size();
        } else {
            expanded += option.at(i++);
        }
    }
    return expanded;
}

bool startsWithAnyPrefix(const char *argument, const QStringList &prefixes)
{
    const QLatin1String text(argument);
    for (const QString &prefix : prefixes) {
        if (text.startsWith(prefix, Qt::CaseSensitive))
            return true;
    }
    return false;
}

static QByteArray defaultLibraryPathOption(const QByteArrayList &jvmOptions,
                                           const QStringList &defaultLibraryPath)
{
    static constexpr QByteArrayView libraryPathOption = "-Djava.library.path=";
    if (defaultLibraryPath.isEmpty())
        return QByteArray();
    for (const QByteArray &option : jvmOptions) {
        if (option.startsWith(libraryPathOption))
            return QByteArray();
    }
    return libraryPathOption.toByteArray() + defaultLibraryPath.join(QDir::listSeparator()).toUtf8();
}

QStringList resolvedClassPath(const RuntimeParameters &parameters, const QDir &launcherDirectory)
{
    return resolvePathList(expandClassPathWildcards(parameters.classPath, launcherDirectory), launcherDirectory);
}

// A launcher directory named "a:b" would make "/x/a" and "b/app.jar" of "/x/a:b/app.jar", the
// second of them relative: taken from the working directory; a Java home so named, the JVM's
// "b/runtime/lib/libjimage.so". The absolute forms of the class path's elements are those it
// is named by when none of them exists.
QString pathEntryWithListSeparator(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                                   const QString &javaHome)
{
    QStringList entries{ QDir(javaHome).absolutePath() };
    entries += resolvedClassPath(parameters, launcherDirectory);
    for (const QString &element : parameters.classPath)
        entries.append(QDir::cleanPath(launcherDirectory.absoluteFilePath(element)));
    entries += resolvePathList(parameters.modulePath, launcherDirectory);
    entries += resolvePathList(parameters.libraryPath, launcherDirectory);
    for (const QString &entry : entries) {
        if (entry.contains(QDir::listSeparator()))
            return QDir::toNativeSeparators(entry);
    }
    return QString();
}

JvmLaunch buildJvmOptions(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                          int argc, char **argv, const AddedJvmOptions &added)
{
    JvmLaunch launch;
    launch.jniVersion = jint(parameters.minimumJniVersion);

    const QStringList classElements = parameters.classPath;
    const QStringList classes = resolvedClassPath(parameters, launcherDirectory);
    const QStringList modules = resolvePathList(parameters.modulePath, launcherDirectory);
    const QStringList libraries = resolvePathList(parameters.libraryPath, launcherDirectory);

    appendPathOption(launch.jvmOptions, QByteArrayLiteral("-Djava.class.path="),
                     classPathValue(classElements, classes, launcherDirectory));
    if (!modules.isEmpty()) {
        appendPathOption(launch.jvmOptions, QByteArrayLiteral("--module-path="),
                         joinedPathValue(modules));
        launch.jniVersion = JNI_VERSION_1_8;
    }
    appendPathOption(launch.jvmOptions, QByteArrayLiteral("-Djava.library.path="),
                     joinedPathValue(libraries));

    launch.jvmOptions += added.startupCache;

    const QByteArray addModules = QByteArrayLiteral("--add-modules=");
    bool modulesGiven = false;
    for (const QByteArray &bytes : parameters.jvmOptions) {
        const QByteArray option = stampedJvmOption(bytes, launcherDirectory);
        if (option.isEmpty() || isSplashOption(option))
            continue;
        launch.jvmOptions.append(option);
        modulesGiven = modulesGiven || option.startsWith(addModules);
    }
    // An "--add-modules=" there adds to the default modules, as a routed one does: a user's
    // file must not take away what the application needs.
    for (const QByteArray &option : added.fromFiles) {
        if (!isSplashOption(option))
            launch.jvmOptions.append(option);
    }

    const QStringList prefixes = parameters.jvmArgumentPrefixes;
    for (int i = 1; i < argc; ++i) {
        if (startsWithAnyPrefix(argv[i], prefixes)) {
            if (!isSplashOption(argv[i]))
                launch.jvmOptions.append(QByteArray(argv[i]));
        } else {
            launch.programArguments.append(argv[i]);
        }
    }

    if (!modules.isEmpty() && !modulesGiven)
        launch.jvmOptions.append(QByteArrayLiteral("--add-modules=ALL-MODULE-PATH,ALL-DEFAULT"));
    launch.defaultLibraryPathOption = defaultLibraryPathOption(launch.jvmOptions, added.defaultLibraryPath);
    return launch;
}

void printJvmOptionsLine(const JvmLaunch &launch)
{
    printMessage("JVM options: %s\n", messagesReachStandardError()
                         ? shownJvmOptions(launch.jvmOptions)
                         : shortenedJvmOptions(launch.jvmOptions));
}

static constexpr char hookOption[] = "vfprintf";

// After creation, the JVM writes through the launcher's own hook what it would write itself
// without one: to the stream it gives, flushed at once so that it keeps its place among the
// application's output, where this C runtime may write to that stream (platform.h).
static jint JNICALL launcherOutputHook(FILE *stream, const char *format, va_list arguments)
{
    jint written = 0;
    if (takeCreationOutput(stream, format, arguments, written))
        return written;
    if (!mayWriteToJvmStream(stream))
        return 0;
    written = std::vfprintf(stream, format, arguments);
    std::fflush(stream);
    return written;
}

// One entry per option, then the library path in place of the JVM's default, if any, and,
// unless a deployment's "vfprintf" is there already, the launcher's own hook: the JVM reports
// a failure of its initialization only through a hook (creationreport.h).
static void fillOptionArray(JvmLaunch &launch)
{
    const auto hook = reinterpret_cast<void *>(&formattedOutputHook);
    launch.optionArray.clear();
    launch.optionArray.reserve(launch.jvmOptions.size() + 2);
    for (const QByteArray &option : std::as_const(launch.jvmOptions)) {
        JavaVMOption entry;
        entry.optionString = const_cast<char *>(option.constData());
        entry.extraInfo = option == hookOption ? hook : nullptr;
        launch.optionArray.append(entry);
    }
    if (!launch.defaultLibraryPathOption.isEmpty()) {
        launch.optionArray.append(JavaVMOption{
                const_cast<char *>(launch.defaultLibraryPathOption.constData()), nullptr });
    }
    if (!launch.jvmOptions.contains(hookOption) && handsOwnOutputHookToJvm()) {
        launch.optionArray.append(JavaVMOption{ const_cast<char *>(hookOption),
                                                reinterpret_cast<void *>(&launcherOutputHook) });
    }
}

JNIEnv *createVm(const JvmEntryPoints &entryPoints, JvmLaunch &launch)
{
    fillOptionArray(launch);
    JavaVMInitArgs initArgs;
    initArgs.version = launch.jniVersion;
    // JNI_GetDefaultJavaVMInitArgs reads the version only; it is shown the deployment's options,
    // creation the launcher's hook as well.
    initArgs.nOptions = jint(launch.jvmOptions.size());
    initArgs.options = launch.optionArray.data();
    initArgs.ignoreUnrecognized = JNI_FALSE;

    if (entryPoints.getDefaultJavaVmInitArgs(&initArgs) != JNI_OK) {
        printMessage("Unable to get default init args for Java Virtual Machine.\n"
                     "MinimumJNIVersion: %s\n",
                     messageText(QString::number(launch.jniVersion, 16)));
        printJvmOptionsLine(launch);
        return nullptr;
    }

    const auto reportFailure = [&launch] {
        printMessage("Unable to create Java Virtual Machine\n");
        printJvmOptionsLine(launch);
    };
    initArgs.nOptions = jint(launch.optionArray.size());
    JNIEnv *env = nullptr;
    beginCreationReport(reportFailure);
    const jint created = entryPoints.createJavaVm(&javaVmSlot, reinterpret_cast<void **>(&env),
                                                  &initArgs);
    const bool succeeded = created == JNI_OK && javaVmSlot;
    const bool reported = endCreationReport(succeeded);
    if (!succeeded) {
        javaVmSlot = nullptr;
        if (!reported)
            reportFailure();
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

qint64 vmThreadStackSize(const QByteArrayList &jvmOptions,
                         const std::function<qint64()> &jvmDefaultStackSize)
{
    static constexpr QByteArrayView stackOption = "-Xss";
    // A thread needs some stack of its own to start at all; the JVM refuses a size too small
    // for Java itself.
    static constexpr qint64 smallestStack = 64 * 1024;
    for (auto option = jvmOptions.crbegin(); option != jvmOptions.crend(); ++option) {
        if (!option->startsWith(stackOption))
            continue;
        // The JVM takes the last -Xss; it reports one it cannot read when the VM is created.
        qint64 size = stackSizeOf(QByteArrayView(*option).sliced(stackOption.size()));
        // -Xss0 is no size given: java then runs main on a thread of the JVM's default size.
        if (size == 0)
            size = jvmDefaultStackSize();
        return size > 0 ? qMax(size, smallestStack) : 0;
    }
    return 0;
}

// The init args of JNI 1.1. No JVM of today creates a VM from them, but asked for that version
// JNI_GetDefaultJavaVMInitArgs still fills in javaStackSize, the stack a Java thread gets when
// no size is given; the other fields are there for the layout only.
struct Jni11InitArgs
{
    jint version;
    char **properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
    jint minHeapSize;
    jint maxHeapSize;
    jint verifyMode;
    char *classpath;
    jint(JNICALL *vfprintf)(FILE *stream, const char *format, va_list arguments);
    void(JNICALL *exit)(jint code);
    void(JNICALL *abort)();
    jint enableClassGC;
    jint enableVerboseGC;
    jint disableAsyncGC;
    jint verbose;
    jboolean debugging;
    jint debugPort;
};

qint64 jvmDefaultStackSize(const JvmEntryPoints &entryPoints)
{
    Jni11InitArgs initArgs = {};
    initArgs.version = JNI_VERSION_1_1;
    // The result says only that JNI 1.1 is not supported; the size is what counts.
    entryPoints.getDefaultJavaVmInitArgs(&initArgs);
    return initArgs.javaStackSize;
}

jint JNICALL formattedOutputHook(FILE *stream, const char *format, va_list arguments)
{
    jint written = 0;
    if (takeCreationOutput(stream, format, arguments, written))
        return written;
    return std::vfprintf(stream, format, arguments);
}
