#include "javadiscovery.h"
#include "jvmlibrary.h"
#include "mainclass.h"
#include "messages.h"
#include "programpath.h"
#include "runtimeparameters.h"
#include "vmcreation.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

static QString javaHomeFor(const RuntimeParameters &parameters, const QDir &launcherDirectory)
{
    switch (jvmLocationMode(parameters)) {
    case InstalledJava:
        return findInstalledJavaHome(minimumJavaVersion(parameters));
    case LocalJava: {
        const QString home = localJavaHome(parameters);
        return home.isEmpty() ? QString() : launcherDirectory.filePath(home);
    }
    default:
        return QString();
    }
}

int main(int argc, char **argv)
{
    // Last of all, once the VM and the library are gone: a failure that could not go to
    // standard error is shown in one message box.
    const auto showFailure = qScopeGuard(showHeldMessages);
    // The slots are released in the order VM, library unload, library object, whichever way
    // the scope is left; the option data lives between the VM and the library.
    const auto deleteLibraryObject = qScopeGuard([] {
        delete jvmLibrarySlot;
        jvmLibrarySlot = nullptr;
    });
    const auto unloadLibrary = qScopeGuard([] {
        if (jvmLibrarySlot && jvmLibrarySlot->isLoaded())
            jvmLibrarySlot->unload();
    });
    JvmLaunch launch;
    const auto destroyVm = qScopeGuard(destroyJavaVm);

    const QString programPath = programPathFrom(argc, argv);
    const QDir launcherDirectory = launcherDirectoryOf(programPath);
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

    const QString javaHome = javaHomeFor(parameters, launcherDirectory);
    if (javaHome.isEmpty()) {
        printMessage("Unable to find Java\n");
        return -1;
    }
    if (!QDir(javaHome).exists()) {
        printMessage("Java expected to be installed in %s\n", messageText(javaHome));
        return -1;
    }

    JvmEntryPoints entryPoints;
    findJvmImportsIn(javaLibraryDirectory(javaHome));
    if (!loadJvmLibrary(locateJvmLibrary(javaHome), entryPoints))
        return -1;
    launch = buildJvmOptions(parameters, launcherDirectory, argc, argv);
    JNIEnv *env = createVm(entryPoints, launch);
    if (!env)
        return -1;
    return runMainClass(env, parameters, launch);
}
