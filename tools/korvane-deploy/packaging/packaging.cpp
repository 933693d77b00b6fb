#include "packaging.h"

#include "applicationfolder.h"
#include "childtool.h"
#include "deployfiles.h"
#include "deployoutput.h"
#include "executableimage.h"
#include "interruption.h"
#include "javaruntime.h"
#include "parameterkeys.h"
#include "splashimage.h"
#include "stamping.h"
#include "startupcache.h"
#include "windowsdlls.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>

namespace {

const QString appDirectoryName = QStringLiteral("app");
const QString runtimeDirectoryName = QStringLiteral("runtime");

QString counted(qsizetype count, const QString &thing)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(thing, count == 1 ? QString() : QStringLiteral("s"));
}

QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
}

// The launcher in korvane-deploy's own directory, as installed, or where the same build put it.
QString defaultLauncher(QString *error)
{
    const QDir tool(QCoreApplication::applicationDirPath());
    const QStringList candidates{tool.filePath(QStringLiteral(KORVANE_LAUNCHER_FILE_NAME)),
                                 QDir::cleanPath(tool.filePath(QStringLiteral(KORVANE_LAUNCHER_FROM_TOOL)))};
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    *error = QStringLiteral("no launcher beside korvane-deploy (neither %1 nor %2); name one with --launcher FILE")
                     .arg(QDir::toNativeSeparators(candidates.first()), QDir::toNativeSeparators(candidates.last()));
    return QString();
}

QString simpleClassName(const QString &mainClass)
{
    return mainClass.mid(mainClass.lastIndexOf(QLatin1Char('.')) + 1);
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// The parameters of the packaged program: its runtime and jars, relative to its directory.
QCborMap runtimeAndJarParameters(const QStringList &classPath, const QString &mainClass)
{
    QCborArray classPathArray;
    for (const QString &entry : classPath)
        classPathArray.append(entry);
    QCborMap parameters;
    parameters.insert(qint64(JvmLocationMode), LocalJava);
    parameters.insert(qint64(LocalJavaHome), runtimeDirectoryName);
    parameters.insert(qint64(MainClass), mainClass);
    parameters.insert(qint64(ClassPath), classPathArray);
    return parameters;
}

// The parameters with these JVM options added.
QCborMap withJvmOptions(QCborMap parameters, const QStringList &options)
{
    QCborArray optionArray;
    for (const QString &option : options)
        optionArray.append(option.toUtf8());
    if (!optionArray.isEmpty())
        parameters.insert(qint64(JvmOptions), optionArray);
    return parameters;
}

struct PackagePlan
{
    QString mainJar;        // its path
    QString launcher;
    bool windowsLauncher = false;
    QString mainClass;
    JarManifest manifest;   // of the main jar
    QString manifestUnread; // why the manifest was not read, when it was not
    SplashImage splash;     // the manifest's, to extract into the folder; none when not shown
    QString programName;    // NAME, or NAME.exe for a Windows launcher
    QString applicationFolder;   // DEST/NAME, absolute
};

// The JDK of the request, found once and only when a step needs one of its tools.
struct Jdk
{
    QString home;
    QString error;   // why there is none
    bool looked = false;
};

QString jdkToolFor(const PackageRequest &request, Jdk *jdk, const QString &name, QString *error)
{
    if (!jdk->looked) {
        jdk->looked = true;
        if (request.jdk.isEmpty())
            jdk->home = defaultJdkHome(&jdk->error);
        else if (QFileInfo(request.jdk).isDir())
            jdk->home = QFileInfo(request.jdk).absoluteFilePath();
        else
            jdk->error = QStringLiteral("the JDK %1 is no directory").arg(request.jdk);
    }
    if (jdk->home.isEmpty()) {
        *error = jdk->error;
        return QString();
    }
    return jdkTool(jdk->home, name, error);
}

// A splash shows only where the runtime holds the splash library; java.desktop brings it.
void warnOfMissingSplashLibrary(const QString &runtime, const QString &runtimeName, const PackagePlan &plan)
{
    const QString library = splashLibraryBelowRuntime(plan.windowsLauncher);
    if (!QFileInfo::exists(QDir(runtime).filePath(library)))
        printError(QStringLiteral("the runtime %1 holds no %2: the program starts without its splash screen")
                           .arg(runtimeName, library));
}

bool makeRuntime(const PackageRequest &request, Jdk *jdk, const QString &folder, const PackagePlan &plan,
                 bool splash, QElapsedTimer *clock, QString *error)
{
    const QString runtime = QDir(folder).filePath(runtimeDirectoryName);
    if (!request.runtimeImage.isEmpty()) {
        int files = 0;
        if (!copyDirectoryTree(request.runtimeImage, runtime, &files, error))
            return false;
        reportStep(QStringLiteral("runtime"), clock,
                   QStringLiteral("runtime/: a copy of %1, %2").arg(request.runtimeImage, megabytes(treeSize(runtime))));
        if (splash)
            warnOfMissingSplashLibrary(runtime, request.runtimeImage, plan);
        return true;
    }
    QString modules = request.addModules;
    if (modules.isEmpty()) {
        const QString jdeps = jdkToolFor(request, jdk, QStringLiteral("jdeps"), error);
        QStringList jars;
        for (const QString &entry : folderClassPath(folder, appDirectoryName, request.mainJar))
            jars.append(QDir(folder).filePath(entry));
        if (jdeps.isEmpty() || !findModuleDependencies(jdeps, runtimeFeatureVersion(jdk->home), jars, &modules, error))
            return false;
        reportStep(QStringLiteral("jdeps"), clock, modules);
    }
    const QString linked = splash ? withSplashModule(modules) : modules;
    const QString jlink = jdkToolFor(request, jdk, QStringLiteral("jlink"), error);
    if (jlink.isEmpty() || !linkRuntime(jlink, linked, runtime, error))
        return false;
    reportStep(QStringLiteral("jlink"), clock,
               QStringLiteral("runtime/ of %1 with %2, %3%4")
                       .arg(jdk->home, linked, megabytes(treeSize(runtime)),
                            linked == modules ? QString() : QStringLiteral("; java.desktop added for the splash screen")));
    if (splash)
        warnOfMissingSplashLibrary(runtime, QStringLiteral("that jlink made of %1").arg(jdk->home), plan);
    return true;
}

bool copyWindowsDlls(const PackageRequest &request, const QString &launcher, const QString &folder,
                     QElapsedTimer *clock, QString *error)
{
    const QStringList directories = request.dllPath.isEmpty() ? defaultDllDirectories(launcher) : request.dllPath;
    WindowsDlls dlls;
    if (!findImportedDlls(launcher, directories, &dlls, error))
        return false;
    QStringList names;
    for (const QString &dll : std::as_const(dlls.found)) {
        const QString name = QFileInfo(dll).fileName();
        if (!QFile::copy(dll, QDir(folder).filePath(name))) {
            *error = QStringLiteral("cannot copy %1 into %2").arg(dll, folder);
            return false;
        }
        names.append(name);
    }
    reportStep(QStringLiteral("dlls"), clock,
               QStringLiteral("%1; left to Windows: %2")
                       .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1String(", ")),
                            dlls.leftToWindows.isEmpty() ? QStringLiteral("none") : dlls.leftToWindows.join(QLatin1String(", "))));
    return true;
}

// Why the package gets no cache, or an empty text when it gets one.
QString whyNoCache(const PackageRequest &request, const StartupCache &cache, int featureVersion,
                   bool windowsLauncher)
{
    if (!request.cache)
        return QStringLiteral("none: --startup-cache off");
    if (featureVersion == 0)
        return QStringLiteral("none: the runtime's release file gives no JAVA_VERSION");
    if (cache.fileName.isEmpty())
        return QStringLiteral("none: JDK %1 makes no start-up cache; JDK 13 and later do").arg(featureVersion);
    const bool toolOnWindows = QSysInfo::kernelType() == QLatin1String("winnt");
    if (windowsLauncher != toolOnWindows)
        return QStringLiteral("none: the training run needs a %1 machine").arg(windowsLauncher ? QStringLiteral("Windows") : QStringLiteral("non-Windows"));
    return QString();
}

// The runtime must hold the JVM library the launcher loads; without it, the program fails at
// every start.
bool checkJvmLibrary(const QString &runtime, const PackagePlan &plan, QString *error)
{
    if (runtimeHoldsJvmLibrary(runtime, plan.windowsLauncher))
        return true;
    *error = QStringLiteral("the runtime %1 holds no %2, which %3 loads")
                     .arg(runtime, plan.windowsLauncher ? QStringLiteral("jvm.dll below its bin directory")
                                                        : QStringLiteral("libjvm.so below its lib directory"),
                          plan.launcher);
    return false;
}

// The folder is made inside the destination: were that inside what is copied into it, the
// copy would copy itself.
bool checkDestinationOutside(const PackageRequest &request, QString *error)
{
    const QString destination = canonicalPathOf(request.dest);
    for (const QString &source : {request.input, request.runtimeImage}) {
        if (!source.isEmpty() && isWithin(destination, source)) {
            *error = QStringLiteral("the destination %1 lies inside %2, which would then be copied into itself")
                             .arg(request.dest, source);
            return false;
        }
    }
    return true;
}

// The main class that the main jar's manifest names, and the rest of the manifest.
bool readMainClass(const PackageRequest &request, Jdk *jdk, PackagePlan *plan, QString *error)
{
    const QString jarTool = jdkToolFor(request, jdk, QStringLiteral("jar"), error);
    if (jarTool.isEmpty()) {
        *error = QStringLiteral("no main class given, and no jar tool to read the Main-Class of %1 with: %2")
                         .arg(request.mainJar, *error);
        return false;
    }
    if (!readJarManifest(jarTool, plan->mainJar, &plan->manifest, error))
        return false;
    plan->mainClass = manifestAttribute(plan->manifest.attributes, QLatin1StringView("Main-Class")).trimmed();
    if (!plan->manifest.present) {
        *error = QStringLiteral("no main class: %1 has no manifest; name the class with --main-class").arg(request.mainJar);
        return false;
    }
    if (plan->mainClass.isEmpty()) {
        *error = QStringLiteral("no main class: the manifest of %1 names no Main-Class; name the class with --main-class")
                         .arg(request.mainJar);
        return false;
    }
    return true;
}

// With the main class given, the jar is not needed to read as one: the folder is made without
// what its manifest asks for when it cannot be read, and the stamp step says so.
void readManifestGiven(const PackageRequest &request, Jdk *jdk, PackagePlan *plan)
{
    QString why;
    const QString jarTool = jdkToolFor(request, jdk, QStringLiteral("jar"), &why);
    if (jarTool.isEmpty())
        plan->manifestUnread = why;
    else if (!readJarManifest(jarTool, plan->mainJar, &plan->manifest, &why))
        plan->manifestUnread = QStringLiteral("the jar tool cannot read the jar");
}

// The image that the main jar's manifest names for a splash screen, with its scaled variants,
// unless the options given hold a -splash:, which then says what splash to show, if any.
bool planSplashImage(const PackageRequest &request, Jdk *jdk, PackagePlan *plan, QString *error)
{
    const QString value = manifestAttribute(plan->manifest.attributes, QLatin1StringView("SplashScreen-Image")).trimmed();
    if (value.isEmpty() || hasSplashOption(request.javaOptions))
        return true;
    QString why;
    const QString entry = splashImageEntry(value, &why);
    if (entry.isEmpty()) {
        *error = QStringLiteral("the SplashScreen-Image \"%1\" in the manifest of %2 names no file inside the jar: %3")
                         .arg(value, request.mainJar, why);
        return false;
    }
    QStringList entries;
    const QString jarTool = jdkToolFor(request, jdk, QStringLiteral("jar"), error);
    if (jarTool.isEmpty() || !listJarEntries(jarTool, plan->mainJar, &entries, error))
        return false;
    // java -jar shows nothing then, and says nothing.
    if (!entries.contains(entry)) {
        printError(QStringLiteral("the manifest of %1 names the splash image %2, which the jar does not hold: going on without a splash screen")
                           .arg(request.mainJar, entry));
        return true;
    }
    const SplashImage splash{entry, scaledVariants(entry, entries)};
    for (const QString &name : QStringList{entry} + splash.variants) {
        for (const QString &own : {appDirectoryName, runtimeDirectoryName, plan->programName}) {
            if (splashFileName(name).compare(own, Qt::CaseInsensitive) == 0) {
                *error = QStringLiteral("the splash image %1 of %2 would take the place of the folder's %3")
                                 .arg(name, request.mainJar, own);
                return false;
            }
        }
    }
    plan->splash = splash;
    return true;
}

// The manifest's splash image and its variants, beside the program.
bool putSplashImage(const PackageRequest &request, Jdk *jdk, const PackagePlan &plan, const QString &folder,
                    QElapsedTimer *clock, QString *error)
{
    const QString jarTool = jdkToolFor(request, jdk, QStringLiteral("jar"), error);
    if (jarTool.isEmpty() || !extractSplashImage(jarTool, plan.mainJar, plan.splash, folder, error))
        return false;
    // A jar may hold any number of variants; the line names a few.
    constexpr qsizetype namedVariants = 6;
    QStringList variants;
    for (const QString &variant : plan.splash.variants)
        variants.append(splashFileName(variant));
    const QString scaled = variants.isEmpty() ? QStringLiteral("none")
            : variants.size() > namedVariants ? counted(variants.size(), QStringLiteral("variant"))
                                              : variants.join(QLatin1String(", "));
    reportStep(QStringLiteral("splash"), clock,
               QStringLiteral("%1, the SplashScreen-Image %2 of %3; scaled: %4")
                       .arg(splashFileName(plan.splash.entry), plan.splash.entry, request.mainJar, scaled));
    return true;
}

// What java -jar would take from the main jar's manifest, for the runtime of that version.
bool manifestOptions(const PackageRequest &request, const PackagePlan &plan, int featureVersion,
                     QStringList *options, QString *error)
{
    const ManifestOptions fromManifest = manifestJvmOptions(plan.manifest.attributes, featureVersion);
    if (!fromManifest.error.isEmpty()) {
        *error = QStringLiteral("the manifest of %1 is one java -jar refuses: %2").arg(request.mainJar, fromManifest.error);
        return false;
    }
    for (const QString &attribute : fromManifest.unsupported)
        printError(QStringLiteral("the manifest of %1 has a %2, which a packaged program does not support: going on without it")
                           .arg(request.mainJar, attribute));
    *options = fromManifest.options;
    return true;
}

QString stampDetail(const PackagePlan &plan, const QStringList &fromManifest, bool identityInInstallerOnly)
{
    QString detail = QStringLiteral("%1, main class %2").arg(plan.programName, plan.mainClass);
    if (!plan.manifestUnread.isEmpty())
        detail += QStringLiteral(", the main jar's manifest not read: %1").arg(plan.manifestUnread);
    if (!fromManifest.isEmpty())
        detail += QStringLiteral(", from its manifest: %1").arg(fromManifest.join(QLatin1Char(' ')));
    if (identityInInstallerOnly)
        detail += QStringLiteral("; the version and vendor go into the installer only");
    return detail;
}

// Settles what the folder is made of, before anything is made.
bool planPackage(const PackageRequest &request, Jdk *jdk, PackagePlan *plan, QString *error)
{
    if (!QFileInfo(request.input).isDir()) {
        *error = QStringLiteral("the input %1 is no directory").arg(request.input);
        return false;
    }
    const QString mainJar = QDir::cleanPath(request.mainJar);
    if (QDir::isAbsolutePath(mainJar) || mainJar == QLatin1String("..") || mainJar.startsWith(QLatin1String("../"))) {
        *error = QStringLiteral("the main jar %1 is not a path inside %2, relative to it").arg(request.mainJar, request.input);
        return false;
    }
    plan->mainJar = QDir(request.input).filePath(mainJar);
    if (!QFileInfo(plan->mainJar).isFile()) {
        *error = QStringLiteral("the main jar %1 is not in %2").arg(request.mainJar, request.input);
        return false;
    }
    if (!request.runtimeImage.isEmpty() && !QFileInfo(request.runtimeImage).isDir()) {
        *error = QStringLiteral("the runtime image %1 is no directory").arg(request.runtimeImage);
        return false;
    }
    plan->launcher = request.launcher.isEmpty() ? defaultLauncher(error) : request.launcher;
    QByteArray launcherImage;
    if (plan->launcher.isEmpty() || !readWholeFile(plan->launcher, &launcherImage, error))
        return false;
    plan->windowsLauncher = isPeImage(launcherImage);
    if (!request.runtimeImage.isEmpty() && !checkJvmLibrary(request.runtimeImage, *plan, error))
        return false;

    plan->mainClass = request.mainClass;
    if (plan->mainClass.isEmpty()) {
        if (!readMainClass(request, jdk, plan, error))
            return false;
    } else {
        readManifestGiven(request, jdk, plan);
    }
    const QString name = request.name.isEmpty() ? simpleClassName(plan->mainClass) : request.name;
    if (!isPlainFileName(name)) {
        *error = QStringLiteral("the name \"%1\" is no plain file name").arg(name);
        return false;
    }
    plan->programName = plan->windowsLauncher ? name + QStringLiteral(".exe") : name;
    if (!planSplashImage(request, jdk, plan, error))
        return false;
    if (!checkDestinationOutside(request, error))
        return false;
    if (!QDir().mkpath(request.dest)) {
        *error = QStringLiteral("cannot make the destination %1").arg(request.dest);
        return false;
    }
    plan->applicationFolder = QDir(request.dest).absoluteFilePath(name);
    return mayTakePlace(plan->applicationFolder, request.replace, error);
}

// The icon and version information asked for, named after the program: jpackage's --name is
// the product's name too. None when none was asked for, and none in the program of an
// installer where stamp cannot write them (a program for Linux, or korvane-deploy elsewhere
// than on Windows): there they describe the installer alone.
ProgramIdentity identityOf(const PackageRequest &request, const PackagePlan &plan)
{
    if (request.type != PackageType::AppImage && !(plan.windowsLauncher && QSysInfo::kernelType() == QLatin1String("winnt")))
        return ProgramIdentity();
    ProgramIdentity identity = request.identity;
    if (!identity.isEmpty())
        identity.name = QFileInfo(plan.programName).completeBaseName();
    return identity;
}

// The training run of the program in its final place, then the program stamped again to use
// the cache it wrote.
bool makeStartupCache(const PackageRequest &request, const PackagePlan &plan, const StartupCache &cache,
                      const QStringList &javaOptions, StampRequest stamp, QString *error)
{
    const QString program = QDir(plan.applicationFolder).filePath(plan.programName);
    if (!runTrainingRun(program, request.trainingArguments, request.trainingTimeoutSeconds, error))
        return false;
    if (QFileInfo(QDir(plan.applicationFolder).filePath(cache.fileName)).size() == 0) {
        *error = QStringLiteral("the training run ended without writing its %1 %2").arg(cache.description, cache.fileName);
        return false;
    }
    stamp.outputPath = program;
    stamp.parameters = withJvmOptions(stamp.parameters, cache.runOptions + javaOptions);
    return stampLauncher(stamp, error);
}

} // namespace

void reportStep(const QString &step, QElapsedTimer *clock, const QString &detail)
{
    printText(QStringLiteral("%1 %2 s  %3\n").arg(step, -9).arg(double(clock->elapsed()) / 1000.0, 6, 'f', 2).arg(detail));
    clock->restart();
}

bool packageApplication(const PackageRequest &request, QString *error)
{
    QElapsedTimer total;
    total.start();
    QElapsedTimer clock;
    clock.start();

    Jdk jdk;
    PackagePlan plan;
    if (!planPackage(request, &jdk, &plan, error))
        return false;

    // Removed with everything in it on every way out, unless renamed into place.
    const QTemporaryDir staging(QDir(request.dest).absoluteFilePath(QStringLiteral(".%1-XXXXXX").arg(QFileInfo(plan.applicationFolder).fileName())));
    if (!staging.isValid()) {
        *error = QStringLiteral("cannot make a temporary folder in %1: %2").arg(request.dest, staging.errorString());
        return false;
    }
    const QString folder = staging.path();
    // A temporary directory is its owner's alone; an application folder is not.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                          | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther);

    int files = 0;
    if (!copyDirectoryTree(request.input, QDir(folder).filePath(appDirectoryName), &files, error))
        return false;
    const QStringList classPath = folderClassPath(folder, appDirectoryName, request.mainJar);
    reportStep(QStringLiteral("copy"), &clock,
               QStringLiteral("app/: %1, the class path %2").arg(counted(files, QStringLiteral("file")),
                                                                  counted(classPath.size(), QStringLiteral("jar"))));

    if (!plan.splash.entry.isEmpty() && !putSplashImage(request, &jdk, plan, folder, &clock, error))
        return false;

    const QString runtime = QDir(folder).filePath(runtimeDirectoryName);
    const bool splash = !plan.splash.entry.isEmpty() || showsSplash(request.javaOptions);
    if (!makeRuntime(request, &jdk, folder, plan, splash, &clock, error) || !checkJvmLibrary(runtime, plan, error))
        return false;
    const int featureVersion = runtimeFeatureVersion(runtime);
    const StartupCache cache = startupCacheFor(featureVersion);
    const QString noCache = whyNoCache(request, cache, featureVersion, plan.windowsLauncher);
    QStringList fromManifest;
    if (!manifestOptions(request, plan, featureVersion, &fromManifest, error))
        return false;
    if (!plan.splash.entry.isEmpty())
        fromManifest.append(splashOption(splashFileName(plan.splash.entry)));
    // Before the options given, which can then still change what the manifest asked for.
    const QStringList javaOptions = fromManifest + request.javaOptions;

    const QCborMap parameters = runtimeAndJarParameters(classPath, plan.mainClass);
    const StampRequest stamp{plan.launcher, QDir(folder).filePath(plan.programName),
                             withJvmOptions(parameters, (noCache.isEmpty() ? cache.trainingOptions : QStringList())
                                                                   + javaOptions),
                             identityOf(request, plan)};
    if (!stampLauncher(stamp, error))
        return false;
    const bool identityInInstallerOnly = stamp.identity.isEmpty() && !request.identity.isEmpty();
    reportStep(QStringLiteral("stamp"), &clock, stampDetail(plan, fromManifest, identityInInstallerOnly));

    if (plan.windowsLauncher && !copyWindowsDlls(request, plan.launcher, folder, &clock, error))
        return false;

    if (wasInterrupted()) {
        *error = QStringLiteral("interrupted before the folder was put in its place");
        return false;
    }
    QString previous;
    if (!placeFolder(folder, plan.applicationFolder, request.replace, &previous, error))
        return false;
    if (noCache.isEmpty()) {
        if (!makeStartupCache(request, plan, cache, javaOptions,
                              StampRequest{plan.launcher, QString(), parameters, identityOf(request, plan)}, error)) {
            takeFolderBack(folder, plan.applicationFolder, previous);
            return false;
        }
        reportStep(QStringLiteral("training"), &clock,
                   QStringLiteral("%1 %2 for JDK %3, %4")
                           .arg(cache.description, cache.fileName).arg(featureVersion)
                           .arg(megabytes(QFileInfo(QDir(plan.applicationFolder).filePath(cache.fileName)).size())));
    } else {
        reportStep(QStringLiteral("training"), &clock, noCache);
    }

    if (!previous.isEmpty() && !QDir(previous).removeRecursively())
        printError(QStringLiteral("the earlier %1 was replaced, but not all of its old copy %2 could be removed")
                           .arg(plan.applicationFolder, previous));
    reportStep(QStringLiteral("packaged"), &total, plan.applicationFolder);
    return true;
}
