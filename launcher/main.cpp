#include "javadiscovery.h"
#include "jvmlibrary.h"
#include "mainclass.h"
#include "messages.h"
#include "platform.h"
#include "programpath.h"
#include "runtimeparameters.h"
#include "vmcreation.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

#include <functional>

// The installed-Java search fills `turnedDown` with the Javas it passed over.
static QString javaHomeFor(const RuntimeParameters &parameters, const QDir &launcherDirectory,
                           QList<FoundJava> &turnedDown)
{
    switch (jvmLocationMode(parameters)) {
    case InstalledJava: {
        const InstalledJavaSearch search = findInstalledJavaHome(minimumJavaVersion(parameters));
        turnedDown = search.turnedDown;
        return search.javaHome;
    }
    case LocalJava: {
        const QString home = localJavaHome(parameters);
        return home.isEmpty() ? QString() : launcherDirectory.filePath(home);
    }
    default:
        return QString();
    }
}

// After "Unable to find Java", for an installed Java: what the application needs (any Java for
// a minimum of 0 or below), and the Javas that were found but would not do.
static void reportJavaNotFound(const RuntimeParameters &parameters,
                               const QList<FoundJava> &turnedDown)
{
    if (jvmLocationMode(parameters) != InstalledJava)
        return;
    const qint64 minimumVersion = minimumJavaVersion(parameters);
    if (minimumVersion > 0) {
        printMessage("This application needs Java %s or later.\n",
                     QByteArray::number(minimumVersion));
    }
    if (!turnedDown.isEmpty())
        printMessage("Found: %s\n", messageText(foundJavaList(turnedDown)));
}

// The VM's part of the run, on the thread that creates the VM: the VM guard destroys it on
// that thread, on every path, before main's guards release the option data and the library.
static int runJvm(const JvmEntryPoints &entryPoints, const RuntimeParameters &parameters,
                  JvmLaunch &launch)
{
    JNIEnv *env = createVm(entryPoints, launch);
    if (!env)
        return -1;
    const auto destroyVm = qScopeGuard(destroyJavaVm);
    const int status = callMainMethod(env, parameters, launch);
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
    const QDir launcherDirectory = launcherDirectoryOf(executableFilePath(), programPath);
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
        printMessage("Unable to find Java\n");
        reportJavaNotFound(parameters, turnedDown);
        return -1;
    }
    if (!QDir(javaHome).exists()) {
        printMessage("Java expected to be installed in %s\n", messageText(javaHome));
        return -1;
    }

    JvmEntryPoints entryPoints;
    if (!loadJvmLibrary(javaHome, entryPoints))
        return -1;
    launch = buildJvmOptions(parameters, launcherDirectory, argc, argv,
                             defaultJavaLibraryPath(javaHome));
    const qint64 stackSize = vmThreadStackSize(launch.jvmOptions,
                                               [&] { return jvmDefaultStackSize(entryPoints); });
    return runOnVmThread(stackSize,
                         [&] { return runJvm(entryPoints, parameters, launch); });
}
