#include "packaging.h"

#include "applicationfolder.h"
#include "cachefingerprint.h"
#include "childtool.h"
#include "deployblock.h"
#include "deployfiles.h"
#include "deployoutput.h"
#include "executableimage.h"
#include "interruption.h"
#include "jarfiles.h"
#include "javaruntime.h"
#include "parameterjson.h"
#include "parameterkeys.h"
#include "splashimage.h"
#include "stamping.h"
#include "stagingfolder.h"
#include "startupcache.h"
#include "startupcacherecord.h"
#include "windowsdlls.h"

#include <QCborArray>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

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

// What the folder holds beside the program, and the start-up cache's file of either kind, which
// the training run writes.
QStringList folderEntryNames()
{
    return {appDirectoryName, runtimeDirectoryName, startupCacheFor(25).fileName, startupCacheFor(17).fileName};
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
    QStringList destinationMade; // the directories of DEST that this run made, the deepest first
};

// The JDK of the request, found once and only when a step needs one of its tools.
struct Jdk
{
    QString home;
    QString error;   // why there is none
    bool looked = false;
};

bool findJdk(const PackageRequest &request, Jdk *jdk)
{
    if (!jdk->looked) {
        jdk->looked = true;
        if (request.jdk.isEmpty())
            jdk->home = defaultJdkHome(&jdk->error);
        else if (QFileInfo(request.jdk).isDir())
            jdk->home = QFileInfo(request.jdk).absoluteFilePath();
        else
            jdk->error = QStringLiteral("the JDK %1 is no directory").arg(shownPath(request.jdk));
    }
    return !jdk->home.isEmpty();
}

QString jdkToolFor(const PackageRequest &request, Jdk *jdk, const QString &name, QString *error)
{
    if (!findJdk(request, jdk)) {
        *error = jdk->error;
        return QString();
    }
    return jdkTool(jdk->home, name, error);
}

// jdeps fails on a jar that is no zip file without saying which one it is.
void nameJarThatIsNoZip(const PackageRequest &request, const QString &folder, const QStringList &jars, QString *error)
{
    const QString jar = firstJarThatIsNoZip(jars);
    if (jar.isEmpty())
        return;
    const QString given = QDir(request.input).filePath(QDir(folder).relativeFilePath(jar).mid(appDirectoryName.size() + 1));
    *error = QStringLiteral("%1 is no jar: it is not a zip file; %2").arg(shownPath(given), *error);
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
                   QStringLiteral("runtime/: a copy of %1, %2").arg(shownPath(request.runtimeImage), megabytes(treeSize(runtime))));
        if (splash)
            warnOfMissingSplashLibrary(runtime, shownPath(request.runtimeImage), plan);
        return true;
    }
    QString modules = request.addModules;
    if (modules.isEmpty()) {
        const QString jdeps = jdkToolFor(request, jdk, QStringLiteral("jdeps"), error);
        QStringList jars;
        for (const QString &entry : folderClassPath(folder, appDirectoryName, request.mainJar))
            jars.append(QDir(folder).filePath(entry));
        if (jdeps.isEmpty())
            return false;
        if (!findModuleDependencies(jdeps, runtimeFeatureVersion(jdk->home), jars, &modules, error)) {
            nameJarThatIsNoZip(request, folder, jars, error);
            return false;
        }
        reportStep(QStringLiteral("jdeps"), clock, modules);
    }
    const QString linked = splash ? withSplashModule(modules) : modules;
    const QString jlink = jdkToolFor(request, jdk, QStringLiteral("jlink"), error);
    if (jlink.isEmpty() || !linkRuntime(jlink, linked, runtime, error))
        return false;
    reportStep(QStringLiteral("jlink"), clock,
               QStringLiteral("runtime/ of %1 with %2, %3%4")
                       .arg(shownPath(jdk->home), linked, megabytes(treeSize(runtime)),
                            linked == modules ? QString() : QStringLiteral("; java.desktop added for the splash screen")));
    if (splash)
        warnOfMissingSplashLibrary(runtime, QStringLiteral("that jlink made of %1").arg(shownPath(jdk->home)), plan);
    return true;
}

// The larger of the two stamps' parameters: the one of the training run, with its options,
// and the one shipped, with the cache's record when it gets one.
qsizetype parameterSize(const QStringList &classPath, const QString &mainClass, const QStringList &javaOptions,
                        const QStringList &trainingOptions, const QCborMap &record)
{
    QCborMap parameters = runtimeAndJarParameters(classPath, mainClass);
    parameters.insert(qint64(UserOptions), true);
    QCborMap shipped = withJvmOptions(parameters, javaOptions);
    if (!record.isEmpty())
        shipped.insert(qint64(StartupCache), record);
    qsizetype size = encodeParameters(shipped).size();
    if (!trainingOptions.isEmpty())
        size = qMax(size, encodeParameters(withJvmOptions(parameters, trainingOptions + javaOptions)).size());
    return size;
}

// The launcher joins the class path's entries with the path-list separator of its system,
// which a jar's path must then not hold.
bool checkPathListSeparator(const PackageRequest &request, const PackagePlan &plan, const QStringList &jars, QString *error)
{
    const QChar separator = plan.windowsLauncher ? QLatin1Char(';') : QLatin1Char(':');
    for (const QString &jar : jars) {
        if (jar.contains(separator)) {
            *error = QStringLiteral("the jar %1 has '%2' in its path, which separates the entries of a class path; rename it")
                             .arg(shownPath(QDir(request.input).filePath(jar.mid(appDirectoryName.size() + 1))), separator);
            return false;
        }
    }
    return true;
}

// The class path of the folder's jars: what the program is stamped with, the files it stands
// for, and what the progress line says of it.
struct ClassPathPlan
{
    QStringList entries;
    QStringList files;
    QString detail;
    QString noRecord;   // why the start-up cache cannot be recorded, when it cannot
};

// The class path as a list of the jars where it fits the launcher's block, else as the main
// jar and each directory of jars ("app/*"), which the launcher expands to the same list; the
// cache's record, which lists every jar, is left out only when nothing else fits. Checked here,
// before jdeps, jlink and the training run spend their time on a program that could not be
// stamped.
bool settleClassPath(const PackageRequest &request, const PackagePlan &plan, Jdk *jdk, const QString &folder,
                     ClassPathPlan *classPath, QString *error)
{
    const QStringList jars = folderClassPath(folder, appDirectoryName, request.mainJar);
    if (!checkPathListSeparator(request, plan, jars, error))
        return false;
    int featureVersion = 0;
    if (!request.runtimeImage.isEmpty()) {
        featureVersion = runtimeFeatureVersion(request.runtimeImage);
    } else {
        if (jdkToolFor(request, jdk, QStringLiteral("jlink"), error).isEmpty())
            return false;
        featureVersion = runtimeFeatureVersion(jdk->home);
    }
    const StartupCacheRecipe cache = startupCacheFor(featureVersion);
    const QStringList trainingOptions = request.cache ? cache.trainingOptions : QStringList();
    // The record names every jar the launcher is to check, however short the class path.
    const QCborMap record = request.cache ? largestStartupCacheRecord(jars.size()) : QCborMap();
    const QStringList entries = wildcardClassPath(folder, appDirectoryName, request.mainJar);
    classPath->files = jars;
    classPath->detail = counted(jars.size(), QStringLiteral("jar"));
    const QString shortened = entries.size() == 2
            ? QStringLiteral(", too many to list in the program: given as the main jar and %1").arg(entries.last())
            : QStringLiteral(", too many to list in the program: given as the main jar and DIR/* for each of %1 directories")
                      .arg(entries.size() - 1);
    for (const QCborMap &withRecord : {record, QCborMap()}) {
        if (parameterSize(jars, plan.mainClass, request.javaOptions, trainingOptions, withRecord) <= largestEncodingSize) {
            classPath->entries = jars;
        } else if (parameterSize(entries, plan.mainClass, request.javaOptions, trainingOptions, withRecord)
                   <= largestEncodingSize) {
            classPath->entries = entries;
            classPath->detail += shortened;
        } else {
            continue;
        }
        if (withRecord.isEmpty() && !record.isEmpty())
            classPath->noRecord = QStringLiteral("none: the record of %1 jars, which the launcher checks at every start, "
                                                 "would not fit the program's parameters").arg(jars.size());
        return true;
    }
    const qsizetype size = parameterSize(entries, plan.mainClass, request.javaOptions, trainingOptions, QCborMap());
    qsizetype optionBytes = 0;
    for (const QString &option : request.javaOptions)
        optionBytes += option.toUtf8().size();
    *error = QStringLiteral("the program's parameters would take %1 bytes, over the %2 its block holds, even with the class "
                            "path as short as it gets (%3: the main jar, then DIR/* for each directory of other jars); give "
                            "shorter --java-options (%4 bytes now), or put the jars in fewer directories")
                     .arg(size).arg(largestEncodingSize)
                     .arg(entries.size() == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(entries.size()))
                     .arg(optionBytes);
    return false;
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
            *error = QStringLiteral("cannot copy %1 into %2").arg(shownPath(dll), shownPath(folder));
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
QString whyNoCache(const PackageRequest &request, const StartupCacheRecipe &cache, const QString &runtime,
                   int featureVersion, bool windowsLauncher)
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
    // A dynamic archive extends the JVM's base archive; without one the training run's JVM
    // does not start ("DynamicDumpSharedSpaces is unsupported when base CDS archive is not
    // loaded"). A runtime jlinked without --generate-cds-archive has none.
    const QString jvm = findJvmLibrary(runtime, windowsLauncher);
    const QString baseArchive = QFileInfo(jvm).dir().filePath(QStringLiteral("classes.jsa"));
    if (cache.kind == DynamicArchiveKind && !QFileInfo(baseArchive).isFile())
        return QStringLiteral("none: the runtime holds no %1, the base CDS archive that a dynamic archive needs "
                              "(jlink --generate-cds-archive makes it)")
                .arg(shownPath(QDir(runtime).relativeFilePath(baseArchive)));
    return QString();
}

// The runtime must hold the JVM library the launcher loads; without it, the program fails at
// every start.
bool checkJvmLibrary(const QString &runtime, const PackagePlan &plan, QString *error)
{
    if (runtimeHoldsJvmLibrary(runtime, plan.windowsLauncher))
        return true;
    *error = QStringLiteral("the runtime %1 holds no %2, which %3 loads")
                     .arg(shownPath(runtime), plan.windowsLauncher ? QStringLiteral("jvm.dll below its bin directory")
                                                                   : QStringLiteral("libjvm.so below its lib directory"),
                          shownPath(plan.launcher));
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
                             .arg(shownPath(request.dest), shownPath(source));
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
        for (const QString &own : folderEntryNames() + QStringList{plan->programName}) {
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
    // A JDK named is checked first: whatever else fails, it would fail too.
    if (!request.jdk.isEmpty() && !findJdk(request, jdk)) {
        *error = jdk->error;
        return false;
    }
    if (!QFileInfo(request.input).isDir()) {
        *error = QStringLiteral("the input %1 is no directory").arg(shownPath(request.input));
        return false;
    }
    const QString mainJar = QDir::cleanPath(request.mainJar);
    if (QDir::isAbsolutePath(mainJar) || mainJar == QLatin1String("..") || mainJar.startsWith(QLatin1String("../"))) {
        *error = QStringLiteral("the main jar %1 is not a path inside %2, relative to it").arg(request.mainJar, shownPath(request.input));
        return false;
    }
    plan->mainJar = QDir(request.input).filePath(mainJar);
    const EntryType mainJarType = entryTypeOf(QFileInfo(plan->mainJar).canonicalFilePath());
    if (mainJarType != EntryType::Missing && mainJarType != EntryType::File) {
        *error = notAFileText(shownPath(plan->mainJar), mainJarType);
        return false;
    }
    if (!QFileInfo(plan->mainJar).isFile()) {
        *error = QStringLiteral("the main jar %1 is not in %2").arg(request.mainJar, shownPath(request.input));
        return false;
    }
    if (!request.runtimeImage.isEmpty() && !QFileInfo(request.runtimeImage).isDir()) {
        *error = QStringLiteral("the runtime image %1 is no directory").arg(shownPath(request.runtimeImage));
        return false;
    }
    // The training run would make, or fail to make, a cache of the option's instead, and the
    // program's cache options and the user's would fight at every start.
    if (const QString option = ownCacheOption(request.javaOptions); request.cache && !option.isEmpty()) {
        *error = QStringLiteral("--java-options %1 makes or uses a start-up cache of its own; package makes the cache "
                                "itself with --startup-cache auto: leave the option out, or give --startup-cache off")
                         .arg(option);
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
    // Compared as the file system does here: a program App beside app/ is common (com.example.App),
    // and a Windows program's name ends in .exe.
    for (const QString &own : folderEntryNames()) {
        if (plan->programName == own) {
            *error = QStringLiteral("the program %1 would take the place of the folder's %2; give it another name with --name")
                             .arg(plan->programName, own);
            return false;
        }
    }
    if (!planSplashImage(request, jdk, plan, error))
        return false;
    if (!checkDestinationOutside(request, error))
        return false;
    if (!makeDestination(request.dest, &plan->destinationMade, error))
        return false;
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

// The training run of the program in its final place, then the program stamped again with
// the cache's record, by which the launcher uses the cache while it matches.
bool makeStartupCache(const PackageRequest &request, const PackagePlan &plan, const StartupCacheRecipe &cache,
                      const QStringList &javaOptions, const QCborArray &classPathEntries, StampRequest stamp,
                      QString *error)
{
    const QString program = QDir(plan.applicationFolder).filePath(plan.programName);
    if (!runTrainingRun(program, request.trainingArguments, request.trainingTimeoutSeconds, error))
        return false;
    if (QFileInfo(QDir(plan.applicationFolder).filePath(cache.fileName)).size() == 0) {
        *error = QStringLiteral("the training run ended without writing its %1 %2").arg(cache.description, cache.fileName);
        return false;
    }
    stamp.outputPath = program;
    stamp.parameters = withJvmOptions(stamp.parameters, javaOptions);
    stamp.parameters.insert(qint64(StartupCache),
                            startupCacheRecord(cache.kind, plan.applicationFolder, cache.fileName,
                                               QDir(plan.applicationFolder).filePath(runtimeDirectoryName),
                                               classPathEntries));
    return stampLauncher(stamp, error);
}

} // namespace

// Removes the directories, the deepest first, as far as they are empty: rmdir removes no
// contents and no link.
void removeEmptyDirectories(const QStringList &directories)
{
    for (const QString &directory : directories) {
        if (entryTypeOf(directory) != EntryType::Directory || !QDir().rmdir(directory))
            return;
    }
}

// Makes the destination with the directories it lies in that are missing, noted in *made.
bool makeDestination(const QString &destination, QStringList *made, QString *error)
{
    QString existing = QFileInfo(destination).absoluteFilePath();
    QStringList missing;
    while (entryTypeOf(existing) == EntryType::Missing && QFileInfo(existing).absolutePath() != existing) {
        missing.append(existing);
        existing = QFileInfo(existing).absolutePath();
    }
    // What stands in the way is not a directory, or a link to one.
    if (!QFileInfo(existing).isDir()) {
        *error = existing == QFileInfo(destination).absoluteFilePath()
                ? QStringLiteral("the destination %1 is a file, not a directory").arg(shownPath(destination))
                : QStringLiteral("cannot make the destination %1: %2 is a file, not a directory")
                          .arg(shownPath(destination), shownPath(existing));
        return false;
    }
    if (!QDir().mkpath(destination)) {
        removeEmptyDirectories(missing);
        *error = QStringLiteral("cannot make the destination %1 in %2")
                         .arg(shownPath(destination), shownPath(existing));
        return false;
    }
    *made = missing;
    return true;
}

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

    // A destination this run made goes again when the run fails.
    auto removeMadeDestination = qScopeGuard([&plan] { removeEmptyDirectories(plan.destinationMade); });
    const QString name = QFileInfo(plan.applicationFolder).fileName();
    tidyEarlierRuns(request.dest, name);
    StagingFolder staging;
    if (!makeStagingFolder(request.dest, name, &staging, error))
        return false;
    const QString folder = staging.path;

    int files = 0;
    if (!copyDirectoryTree(request.input, QDir(folder).filePath(appDirectoryName), &files, error))
        return false;
    ClassPathPlan classPathPlan;
    if (!settleClassPath(request, plan, &jdk, folder, &classPathPlan, error))
        return false;
    const QStringList &classPath = classPathPlan.entries;
    reportStep(QStringLiteral("copy"), &clock,
               QStringLiteral("app/: %1, the class path %2").arg(counted(files, QStringLiteral("file")), classPathPlan.detail));

    if (!plan.splash.entry.isEmpty() && !putSplashImage(request, &jdk, plan, folder, &clock, error))
        return false;

    const QString runtime = QDir(folder).filePath(runtimeDirectoryName);
    const bool splash = !plan.splash.entry.isEmpty() || showsSplash(request.javaOptions);
    if (!makeRuntime(request, &jdk, folder, plan, splash, &clock, error) || !checkJvmLibrary(runtime, plan, error))
        return false;
    const int featureVersion = runtimeFeatureVersion(runtime);
    const StartupCacheRecipe cache = startupCacheFor(featureVersion);
    QString noCache = whyNoCache(request, cache, runtime, featureVersion, plan.windowsLauncher);
    if (noCache.isEmpty())
        noCache = classPathPlan.noRecord;
    // The launcher checks every class path file against the record before it uses the cache:
    // the jars that a "DIR/*" entry stands for too.
    QCborArray classPathEntries;
    QString uncheckable;
    if (noCache.isEmpty() && !fingerprintClassPath(folder, classPathPlan.files, &classPathEntries, &uncheckable))
        noCache = QStringLiteral("none: ") + uncheckable;
    QStringList fromManifest;
    if (!manifestOptions(request, plan, featureVersion, &fromManifest, error))
        return false;
    if (!plan.splash.entry.isEmpty())
        fromManifest.append(splashOption(splashFileName(plan.splash.entry)));
    // Before the options given, which can then still change what the manifest asked for.
    const QStringList javaOptions = fromManifest + request.javaOptions;

    QCborMap parameters = runtimeAndJarParameters(classPath, plan.mainClass);
    parameters.insert(qint64(UserOptions), request.userOptions);
    // The cache is made for the application as packaged: the packager's own options file must
    // not change the training run, nor break it.
    QCborMap firstParameters = parameters;
    if (noCache.isEmpty())
        firstParameters.insert(qint64(UserOptions), false);
    const StampRequest stamp{plan.launcher, QDir(folder).filePath(plan.programName),
                             withJvmOptions(firstParameters, (noCache.isEmpty() ? cache.trainingOptions : QStringList())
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
    if (!removeRunNote(staging, error) || !placeFolder(folder, plan.applicationFolder, request.replace, &previous, error))
        return false;
    if (noCache.isEmpty()) {
        if (!makeStartupCache(request, plan, cache, javaOptions, classPathEntries,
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

    removeMadeDestination.dismiss();
    QString notRemoved;
    // The earlier folder, or the file that stood in its place, never what a link in it leads to.
    if (!previous.isEmpty() && !removeTree(previous, &notRemoved))
        printError(QStringLiteral("the earlier %1 was replaced, but its old copy %2 is not all gone: %3")
                           .arg(shownPath(plan.applicationFolder), shownPath(previous), notRemoved));
    reportStep(QStringLiteral("packaged"), &total, shownPath(plan.applicationFolder));
    return true;
}
