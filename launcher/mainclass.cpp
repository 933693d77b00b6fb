#include "mainclass.h"

#include "exceptionreport.h"
#include "jnicalls.h"
#include "messages.h"

#include <QString>

#include <optional>

// java.lang.reflect.Modifier's bits.
constexpr jint PublicModifier = 0x0001;
constexpr jint PrivateModifier = 0x0002;
constexpr jint AbstractModifier = 0x0400;

static const char StringArrayMain[] = "([Ljava/lang/String;)V";
static const char NoArgumentMain[] = "()V";

MainMethodRules mainMethodRules(int featureVersion, bool previewEnabled)
{
    if (featureVersion >= 25 || (featureVersion >= 22 && previewEnabled))
        return MainMethodRules::ArgumentsFirst;
    if (featureVersion == 21 && previewEnabled)
        return MainMethodRules::StaticFirst;
    if (featureVersion >= 21)
        return MainMethodRules::PublicStaticWithoutPreview;
    return MainMethodRules::PublicStatic;
}

static MainMethodChoice chosen(bool takesArguments, const MainCandidate &candidate)
{
    return { MainRefusal::None, takesArguments, candidate.isStatic };
}

static MainMethodChoice refused(MainRefusal refusal)
{
    return { refusal, true, true };
}

// Only the public static main(String[]), found as Class.getMethod finds it.
static MainMethodChoice choosePublicStatic(const MainCandidate &withArguments)
{
    if (!withArguments.found)
        return refused(MainRefusal::NotFound);
    if (!withArguments.isPublic)
        return refused(withArguments.isStatic ? MainRefusal::NotPublic : MainRefusal::NotFound);
    if (!withArguments.isStatic)
        return refused(MainRefusal::NotStatic);
    return chosen(true, withArguments);
}

// The first main that the resolution finds wins; a private one is refused, not passed over.
static MainMethodChoice chooseArgumentsFirst(const MainCandidate &withArguments,
                                             const MainCandidate &withoutArguments)
{
    for (const bool takesArguments : { true, false }) {
        const MainCandidate &candidate = takesArguments ? withArguments : withoutArguments;
        if (candidate.found)
            return candidate.isPrivate ? refused(MainRefusal::Private) : chosen(takesArguments, candidate);
    }
    return refused(MainRefusal::NotFound);
}

// Static main(String[]), static main(), instance main(String[]), instance main(): the first
// non-private one.
static MainMethodChoice chooseStaticFirst(const MainCandidate &withArguments,
                                          const MainCandidate &withoutArguments)
{
    for (const bool isStatic : { true, false }) {
        for (const bool takesArguments : { true, false }) {
            const MainCandidate &candidate = takesArguments ? withArguments : withoutArguments;
            if (candidate.found && candidate.isStatic == isStatic && !candidate.isPrivate)
                return chosen(takesArguments, candidate);
        }
    }
    return refused(withArguments.found || withoutArguments.found ? MainRefusal::Private
                                                                 : MainRefusal::NotFound);
}

MainMethodChoice chooseMainMethod(MainMethodRules rules, const MainCandidate &withArguments,
                                  const MainCandidate &withoutArguments)
{
    switch (rules) {
    case MainMethodRules::ArgumentsFirst:
        return chooseArgumentsFirst(withArguments, withoutArguments);
    case MainMethodRules::StaticFirst:
        return chooseStaticFirst(withArguments, withoutArguments);
    case MainMethodRules::PublicStatic:
    case MainMethodRules::PublicStaticWithoutPreview:
        break;
    }
    return choosePublicStatic(withArguments);
}

// Prints the heading, then the JVM's own report of the pending exception, which it writes
// to the standard error descriptor directly (printMessage has flushed the heading by then),
// or which becomes a message where standard error reaches nobody.
static bool reportPendingException(JNIEnv *env, const char *heading)
{
    if (!env->ExceptionCheck())
        return false;
    printMessage(heading);
    describePendingException(env);
    env->ExceptionClear();
    return true;
}

// NewStringUTF would read the bytes as modified UTF-8, which a character outside the Basic
// Multilingual Plane or a code page byte is not: the string is made from UTF-16 instead.
static jstring javaStringFromArgument(JNIEnv *env, const char *argument)
{
    const QString text = QString::fromLocal8Bit(argument);
    return env->NewString(reinterpret_cast<const jchar *>(text.utf16()), jsize(text.size()));
}

static jobjectArray makeArgumentArray(JNIEnv *env, jclass stringClass, const JvmLaunch &launch)
{
    const jsize count = jsize(launch.programArguments.size());
    const jobjectArray array = env->NewObjectArray(count, stringClass, nullptr);
    if (!array)
        return nullptr;
    for (jsize i = 0; i < count; ++i) {
        const jstring argument = javaStringFromArgument(env, launch.programArguments.at(i));
        if (!argument || env->ExceptionCheck())
            return nullptr;
        env->SetObjectArrayElement(array, i, argument);
        if (env->ExceptionCheck())
            return nullptr;
    }
    return array;
}

// An instance method of a JDK class; null, with nothing pending, when the runtime has none.
static jmethodID jdkMethod(JNIEnv *env, const char *type, const char *name, const char *signature)
{
    const jclass owner = env->FindClass(type);
    if (failed(env, owner))
        return nullptr;
    const jmethodID method = env->GetMethodID(owner, name, signature);
    return failed(env, method) ? nullptr : method;
}

// What a no-argument int method of `type` returns for `object`; none when the VM cannot tell.
static std::optional<jint> intProperty(JNIEnv *env, jobject object, const char *type,
                                       const char *method)
{
    const jmethodID getter = jdkMethod(env, type, method, "()I");
    if (!getter)
        return std::nullopt;
    const jint value = env->CallIntMethod(object, getter);
    if (threw(env))
        return std::nullopt;
    return value;
}

// JNI finds a method whatever its access: java.lang.reflect tells it.
static std::optional<jint> memberModifiers(JNIEnv *env, jclass owner, jmethodID member,
                                           bool isStatic)
{
    const jobject reflected = env->ToReflectedMethod(owner, member, isStatic ? JNI_TRUE : JNI_FALSE);
    if (failed(env, reflected))
        return std::nullopt;
    return intProperty(env, reflected, "java/lang/reflect/Member", "getModifiers");
}

// After a lookup that threw: true when that was a NoSuchMethodError, now cleared. Any other
// exception is pending again, to be reported.
static bool clearedNoSuchMethod(JNIEnv *env)
{
    const jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    const jclass noSuchMethod = env->FindClass("java/lang/NoSuchMethodError");
    if (!failed(env, noSuchMethod) && env->IsInstanceOf(thrown, noSuchMethod))
        return true;
    env->Throw(thrown);
    return false;
}

struct FoundMain
{
    MainCandidate candidate;
    jmethodID method = nullptr;
};

// The method that a call of main with this signature resolves to, declared in the class or
// inherited: GetStaticMethodID finds it when it is static, GetMethodID when it is not. False
// when a lookup threw anything but NoSuchMethodError, which is left pending.
static bool lookUpMain(JNIEnv *env, jclass mainClass, const char *signature, FoundMain &found)
{
    for (const bool isStatic : { true, false }) {
        const jmethodID method = isStatic ? env->GetStaticMethodID(mainClass, "main", signature)
                                          : env->GetMethodID(mainClass, "main", signature);
        if (env->ExceptionCheck()) {
            if (!clearedNoSuchMethod(env))
                return false;
            continue;
        }
        if (!method)
            continue;
        const std::optional<jint> modifiers = memberModifiers(env, mainClass, method, isStatic);
        found.method = method;
        found.candidate = { true, isStatic, !modifiers || (*modifiers & PublicModifier) != 0,
                            modifiers && (*modifiers & PrivateModifier) != 0 };
        return true;
    }
    return true;
}

// How the chosen main is called.
struct MainMethod
{
    enum Kind { Static, Instance, JavaFxApplication };
    Kind kind = Static;
    jmethodID method = nullptr;
    bool takesArguments = true;
    jmethodID constructor = nullptr;        // Instance: the one without arguments
    jclass applicationClass = nullptr;      // JavaFxApplication: javafx.application.Application
};

static const char MainMethodLookupFailed[] = "Exception occurred while loading main method:\n";

static void printRefusal(const QString &text)
{
    printMessage("%s\n", messageText(text));
}

// What a refusal says was looked for, by the runtime's rules.
static QString lookedFor(MainMethodRules rules)
{
    switch (rules) {
    case MainMethodRules::PublicStatic:
        break;
    case MainMethodRules::PublicStaticWithoutPreview:
        return QStringLiteral("public static void main(String[]); "
                              "other main methods need --enable-preview on Java 21 to 24");
    case MainMethodRules::StaticFirst:
    case MainMethodRules::ArgumentsFirst:
        return QStringLiteral("a non-private main(String[]) or main(), static or instance");
    }
    return QStringLiteral("public static void main(String[])");
}

// %1 is the main class, %2 what was looked for.
static QString refusalText(MainRefusal refusal)
{
    switch (refusal) {
    case MainRefusal::NotStatic:
        return QStringLiteral("Main method is not static in class %1; looked for %2");
    case MainRefusal::NotPublic:
        return QStringLiteral("Main method is not public in class %1; looked for %2");
    case MainRefusal::Private:
        return QStringLiteral("Main method is private in class %1; looked for %2");
    case MainRefusal::None:
    case MainRefusal::NotFound:
        break;
    }
    return QStringLiteral("Main method not found in class %1; looked for %2");
}

// An instance main is called on an object made with the class's non-private constructor
// without arguments. False after the refusal has been printed.
static bool findConstructor(JNIEnv *env, jclass mainClass, const QString &className,
                            MainMethod &main)
{
    const std::optional<jint> classModifiers =
            intProperty(env, mainClass, "java/lang/Class", "getModifiers");
    if (classModifiers && (*classModifiers & AbstractModifier)) {
        printRefusal(QStringLiteral("Main class %1 is abstract: its instance main method needs "
                                    "a concrete class").arg(className));
        return false;
    }
    const jmethodID constructor = env->GetMethodID(mainClass, "<init>", "()V");
    const bool none = failed(env, constructor);
    const std::optional<jint> modifiers =
            none ? std::nullopt : memberModifiers(env, mainClass, constructor, false);
    if (none || (modifiers && (*modifiers & PrivateModifier))) {
        printRefusal(QStringLiteral("Main class %1 has no non-private constructor without "
                                    "arguments, which its instance main method needs")
                             .arg(className));
        return false;
    }
    main.constructor = constructor;
    return true;
}

// javafx.application.Application when the main class extends it. Told by the names of its
// superclasses, as the java launcher tells it, so that no JavaFX class is loaded for a class
// that is none.
static jclass javaFxApplicationClass(JNIEnv *env, jclass mainClass)
{
    const jmethodID getName = jdkMethod(env, "java/lang/Class", "getName", "()Ljava/lang/String;");
    if (!getName)
        return nullptr;
    for (jclass type = env->GetSuperclass(mainClass); type; type = env->GetSuperclass(type)) {
        const jobject name = env->CallObjectMethod(type, getName);
        if (failed(env, name))
            return nullptr;
        if (stringText(env, name) == QLatin1String("javafx.application.Application"))
            return type;
    }
    return nullptr;
}

// The java launcher of Java 9 and later launches an application only with JavaFX among the
// modules of the boot layer, never from the class path. Java 8 has no modules (and no
// Class.getModule); its JavaFX came with the runtime.
static bool javaFxAmongModules(JNIEnv *env, jclass applicationClass)
{
    const jmethodID getModule = jdkMethod(env, "java/lang/Class", "getModule", "()Ljava/lang/Module;");
    if (!getModule)
        return true;
    const jobject module = env->CallObjectMethod(applicationClass, getModule);
    if (failed(env, module))
        return false;
    const jmethodID isNamed = jdkMethod(env, "java/lang/Module", "isNamed", "()Z");
    if (!isNamed)
        return false;
    const jboolean named = env->CallBooleanMethod(module, isNamed);
    return !threw(env) && named;
}

// Application.launch(Class, String[]), which returns when the application has ended.
static std::optional<MainMethod> javaFxLaunch(JNIEnv *env, jclass applicationClass,
                                              const QString &className)
{
    if (!javaFxAmongModules(env, applicationClass)) {
        printRefusal(QStringLiteral("Main class %1 is a JavaFX application without a main "
                                    "method, and JavaFX is not on the module path")
                             .arg(className));
        return std::nullopt;
    }
    MainMethod main;
    main.kind = MainMethod::JavaFxApplication;
    main.applicationClass = applicationClass;
    main.method = env->GetStaticMethodID(applicationClass, "launch",
                                         "(Ljava/lang/Class;[Ljava/lang/String;)V");
    if (reportPendingException(env, MainMethodLookupFailed))
        return std::nullopt;
    if (!main.method) {
        printRefusal(refusalText(MainRefusal::NotFound)
                             .arg(className, QStringLiteral("Application.launch(Class, String[])")));
        return std::nullopt;
    }
    return main;
}

// The main method that the runtime's own java launcher would run, or the JavaFX launch of an
// application without one. None after a failure, which has been reported.
static std::optional<MainMethod> findMainMethod(JNIEnv *env, jclass mainClass,
                                                const QString &className,
                                                const JvmLaunch &launch)
{
    FoundMain withArguments;
    if (!lookUpMain(env, mainClass, StringArrayMain, withArguments)) {
        reportPendingException(env, MainMethodLookupFailed);
        return std::nullopt;
    }
    MainMethod main;
    main.method = withArguments.method;
    // What every Java runs, looked up as it always was.
    if (withArguments.candidate.found && withArguments.candidate.isStatic
        && withArguments.candidate.isPublic)
        return main;

    FoundMain withoutArguments;
    if (!lookUpMain(env, mainClass, NoArgumentMain, withoutArguments)) {
        reportPendingException(env, MainMethodLookupFailed);
        return std::nullopt;
    }
    const MainMethodRules rules = mainMethodRules(
            runtimeFeatureVersion(env), launch.jvmOptions.contains(QByteArray("--enable-preview")));
    const MainMethodChoice choice =
            chooseMainMethod(rules, withArguments.candidate, withoutArguments.candidate);
    if (choice.refusal != MainRefusal::None) {
        // The java launcher launches every JavaFX application itself; here one that has a
        // main runs it, as it always did.
        if (const jclass applicationClass = javaFxApplicationClass(env, mainClass))
            return javaFxLaunch(env, applicationClass, className);
        printRefusal(refusalText(choice.refusal).arg(className, lookedFor(rules)));
        return std::nullopt;
    }
    main.takesArguments = choice.takesArguments;
    main.method = (choice.takesArguments ? withArguments : withoutArguments).method;
    if (choice.isStatic)
        return main;
    main.kind = MainMethod::Instance;
    if (!findConstructor(env, mainClass, className, main))
        return std::nullopt;
    return main;
}

// An exception out of the call, or out of the constructor before it, is left pending.
static void runMainMethod(JNIEnv *env, jclass mainClass, const MainMethod &main,
                          jobjectArray arguments)
{
    switch (main.kind) {
    case MainMethod::Static:
        if (main.takesArguments)
            env->CallStaticVoidMethod(mainClass, main.method, arguments);
        else
            env->CallStaticVoidMethod(mainClass, main.method);
        return;
    case MainMethod::Instance: {
        const jobject instance = env->NewObject(mainClass, main.constructor);
        if (!instance || env->ExceptionCheck())
            return;
        if (main.takesArguments)
            env->CallVoidMethod(instance, main.method, arguments);
        else
            env->CallVoidMethod(instance, main.method);
        return;
    }
    case MainMethod::JavaFxApplication:
        env->CallStaticVoidMethod(main.applicationClass, main.method, mainClass, arguments);
        return;
    }
}

int callMainMethod(JNIEnv *env, const RuntimeParameters &parameters, const JvmLaunch &launch)
{
    const QString className = parameters.mainClass;
    if (className.isEmpty()) {
        printMessage("Main class not specified\n");
        return -1;
    }

    QString internalName = className;
    internalName.replace(QLatin1Char('.'), QLatin1Char('/'));
    const jclass mainClassRef = env->FindClass(messageText(internalName).constData());
    if (reportPendingException(env, "Exception occurred while loading main class:\n")) {
        printJvmOptionsLine(launch);
        return -1;
    }
    if (!mainClassRef) {
        printMessage("Main class not found: %s\n", messageText(className));
        printJvmOptionsLine(launch);
        return -1;
    }

    const std::optional<MainMethod> mainMethod =
            findMainMethod(env, mainClassRef, className, launch);
    if (!mainMethod)
        return -1;

    const jclass stringClass = env->FindClass("java/lang/String");
    if (reportPendingException(env, "Exception occurred while loading String class:\n"))
        return -1;
    if (!stringClass) {
        printMessage("Class not found: java.lang.String\n");
        return -1;
    }

    const jobjectArray arguments = makeArgumentArray(env, stringClass, launch);
    const char *argumentsFailed = "Exception occurred while creating argument array:\n";
    if (reportPendingException(env, argumentsFailed))
        return -1;
    if (!arguments) {
        printMessage(argumentsFailed);
        return -1;
    }

    runMainMethod(env, mainClassRef, *mainMethod, arguments);
    if (reportPendingException(env, "Exception occurred while executing main method:\n"))
        return -1;
    return 0;
}
