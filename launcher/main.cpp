#include "javadiscovery.h"
#include "jvmlibrary.h"
#include "mainclass.h"
#include "messages.h"
#include "platform.h"
#include "programpath.h"
#include "runtimeparameters.h"
#include "splashscreen.h"
#include "startupcache.h"
#include "vmcreation.h"
#include "vmoptionsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

#include <functional>

// The installed-Java search fills `turnedDown` with the Javas it passed over.
static QString javaHomeFor(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                           QList<FoundJava> &turnedDown)
{
    switch (parameters.jvmLocationMode) {
    case ParameterBlock::InstalledJava: {
        const InstalledJavaSearch search = findInstalledJavaHome(parameters.minimumJavaVersion);
        turnedDown = search.turnedDown;
        return search.javaHome;
    }
    case ParameterBlock::LocalJava: {
        const QString home = parameters.localJavaHome;
        return home.isEmpty() ? QString() : launcherDirectory.filePath(home);
    }
    default:
        return QString();
    }
}

// The VM's part of the run, on the thread that creates the VM: the VM guard destroys it on
// that thread, on every path, before main's guards release the option data and the library.
static int runJvm(const JvmEntryPoints &entryPoints, const RuntimeParameters &parameters,
                  JvmLaunch &launch, const QString &javaHome, const QList<FoundJava> &turnedDown)
{
    JNIEnv *env = createVm(entryPoints, launch);
    if (!env)
        return -1;
    const auto destroyVm = qScopeGuard(destroyJavaVm);
    const int status = installedJavaMeetsMinimum(env, parameters, javaHome, turnedDown)
            ? callMainMethod(env, parameters, launch)
            : -1;
    // DestroyJavaVM waits for the application's other threads, which may run on for long
    // after main failed, or for ever: a failure held back for a message box is shown now.
    if (status != 0)
        showHeldMessages();
    return status;
}

// The JVM gives its main thread the stack of the thread that creates the VM, whatever -Xss
// says, and the process's first thread has the stack the system gave it: 8 MB by the usual
// limit on Linux, the executable's stack reserve on Windows. With -Xss the VM's part runs on a
// thread of that size while this one waits; only one of them runs at a time. Should no such
// thread be made, it runs here, as without -Xss.
static int runOnVmThread(qint64 stackSize, const std::function<int()> &run)
{
    if (stackSize > 0) {
        int status = -1;
        if (runOnNewThread(stackSize, [&status, &run] { status = run(); }))
            return status;
    }
    return run();
}

int main(int argc, char **argv)
{
    dropQtMessages();
    // Last of all, once the VM and the library are gone: a failure that could not go to
    // standard error is shown in one message box.
    const auto showFailure = qScopeGuard(showHeldMessages);
    // The run ends through the guards, whichever way the scope is left: the VM first (runJvm),
    // then the option data, the library's unload and the library object, each only once it
    // exists.
    const auto deleteLibraryObject = qScopeGuard([] {
        delete jvmLibrarySlot;
        jvmLibrarySlot = nullptr;
    });
    const auto unloadLibrary = qScopeGuard([] {
        if (jvmLibrarySlot && jvmLibrarySlot->isLoaded())
            jvmLibrarySlot->unload();
    });
    JvmLaunch launch;

    const QString programPath = programPathFrom(argc, argv);
    const QString executablePath = executableFilePath();
    const QDir launcherDirectory = launcherDirectoryOf(executablePath, programPath);
    QCoreApplication::setApplicationName(applicationNameOf(programPath));

    const RuntimeParametersOutcome loaded = loadRuntimeParameters();
    if (loaded.kind == RuntimeParametersOutcome::DecodingError) {
        printMessage("Error while loading runtime parameters: %s\n",
                     messageText(loaded.error.toString()));
        return -1;
    }
    if (loaded.kind == RuntimeParametersOutcome::NoMap) {
        printMessage("Launcher does not provide any runtime parameters.\n");
        return -1;
    }
    const RuntimeParameters &parameters = loaded.parameters;

    QList<FoundJava> turnedDown;
    const QString javaHome = javaHomeFor(parameters, launcherDirectory, turnedDown);
    if (javaHome.isEmpty()) {
        reportJavaNotFound(parameters, turnedDown);
        return -1;
    }
    if (!QDir(javaHome).exists()) {
        printMessage("Java expected to be installed in %s\n", messageText(javaHome));
        return -1;
    }
    const QString splitEntry = pathEntryWithListSeparator(parameters, launcherDirectory, javaHome);
    if (!splitEntry.isEmpty()) {
        printMessage("Unable to hand the path %s to the JVM: it holds the separator of a path list\n",
                     messageText(splitEntry));
        return -1;
    }

    // Named after the executable file itself, not a link it was started through, like the
    // folder the file lies in.
    const std::optional<QByteArrayList> fileOptions = readVmOptionsFiles(
            parameters, launcherDirectory,
            applicationNameOf(executablePath.isEmpty() ? programPath : executablePath));
    if (!fileOptions)
        return -1;

    JvmEntryPoints entryPoints;
    if (!loadJvmLibrary(javaHome, entryPoints))
        return -1;
    showSplashScreen(javaHome, splashImagePath(parameters, *fileOptions, launcherDirectory, argc, argv));
    AddedJvmOptions added;
    // The cache is checked against the class path files the JVM is to be given.
    added.startupCache = startupCacheOptions(parameters, launcherDirectory, javaHome,
                                             resolvedClassPath(parameters, launcherDirectory));
    added.fromFiles = *fileOptions;
    added.defaultLibraryPath = defaultJavaLibraryPath(javaHome);
    launch = buildJvmOptions(parameters, launcherDirectory, argc, argv, added);
    const qint64 stackSize = vmThreadStackSize(launch.jvmOptions,
                                               [&] { return jvmDefaultStackSize(entryPoints); });
    return runOnVmThread(stackSize,
                         [&] { return runJvm(entryPoints, parameters, launch, javaHome, turnedDown); });
}
