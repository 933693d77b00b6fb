/*
 * A stand-in for the JVM library, for what the real JVM cannot show: a String class that is
 * not found, a failing argument array, a refused default-args call, a main class lookup that
 * returns null without an exception, the exact JavaVMInitArgs handed over, and the order in
 * which a run tears the VM, its option data and the library down. There is no Windows JDK
 * here, so on Windows it also stands in for the calls that print an exception's report into a
 * string, as the launcher does when its standard error reaches nobody.
 *
 * FAKEJVM_SCENARIO picks the failure to show ("create-exits": the JVM's own end during its
 * initialization; "report-library-path" succeeds and logs the java.library.path it was given); every call is logged to the file FAKEJVM_LOG.
 * Only the tests set these variables. The scenario "report-threads" succeeds and also logs the
 * thread that creates and destroys the VM: the one that loaded the library, or another one and
 * the size of its stack.
 */
#define _GNU_SOURCE
#include "threads.h"

#include <jni.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { MaximumOptions = 64, MaximumElements = 64 };

typedef jint(JNICALL *FormattedOutputHook)(FILE *, const char *, va_list);

struct FakeObject
{
    const char *kind;
};

struct FakeString
{
    struct FakeObject object;
    jchar *units;
    jsize length;
};

struct FakeArray
{
    struct FakeObject object;
    jsize length;
    struct FakeString *elements[MaximumElements];
};

static struct FakeObject mainClassObject = { "main class" };
static struct FakeObject stringClassObject = { "String class" };
static char mainMethodObject;
static struct FakeArray argumentArray = { { "argument array" }, 0, { NULL } };
static struct FakeString strings[MaximumElements];
static jsize stringCount;

static const char *pendingException;

/* The classes and methods that building an exception's report takes. */
static struct FakeObject threadClassObject = { "Thread class" };
static struct FakeObject writerClassObject = { "StringWriter class" };
static struct FakeObject printerClassObject = { "PrintWriter class" };
static struct FakeObject throwableClassObject = { "Throwable class" };
static char currentThreadMethod, getNameMethod, newWriterMethod, newPrinterMethod,
        printStackTraceMethod, toStringMethod;
static struct FakeObject mainThread = { "thread" };
static const jchar mainThreadNameUnits[] = { 'm', 'a', 'i', 'n' };
static struct FakeString mainThreadName = { { "string" }, (jchar *)mainThreadNameUnits, 4 };

enum { MaximumReport = 512 };
struct FakeThrowable
{
    struct FakeObject object;
    const char *text;
};
struct FakeWriter
{
    struct FakeObject object;
    char text[MaximumReport];
};
struct FakePrinter
{
    struct FakeObject object;
    struct FakeWriter *writer;
};
static struct FakeThrowable thrownException = { { "exception" }, NULL };
static struct FakeWriter stringWriter = { { "StringWriter" }, { 0 } };
static struct FakePrinter printWriter = { { "PrintWriter" }, NULL };
static jchar reportUnits[MaximumReport];
static struct FakeString reportString = { { "string" }, reportUnits, 0 };
static void *defaultArgsSeen;

static const char *handedOptions[MaximumOptions];
static jint handedOptionCount;
static char *optionCopies[MaximumOptions];

static void logEvent(const char *format, ...)
{
    const char *path = getenv("FAKEJVM_LOG");
    if (!path)
        return;
    FILE *log = fopen(path, "ab");
    if (!log)
        return;
    va_list arguments;
    va_start(arguments, format);
    vfprintf(log, format, arguments);
    va_end(arguments);
    fclose(log);
}

static int inScenario(const char *name)
{
    const char *scenario = getenv("FAKEJVM_SCENARIO");
    return scenario && strcmp(scenario, name) == 0;
}

static void callHook(FormattedOutputHook hook, FILE *stream, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    hook(stream, format, arguments);
    va_end(arguments);
}

/* A JVM that fails during its initialization (-Xmx1m, a low ulimit -v) reports so through the
 * last "vfprintf" hook it was given, in three calls on its standard output (without a hook, on
 * that output itself), and ends the process
 * with status 1 from inside JNI_CreateJavaVM, running no atexit handler. There is no Windows
 * JDK here: under wine this stands in for it. */
static void reportInitializationFailureAndExit(const JavaVMInitArgs *initArgs)
{
    FormattedOutputHook hook = NULL;
    for (jint i = 0; i < initArgs->nOptions; ++i) {
        if (strcmp(initArgs->options[i].optionString, "vfprintf") == 0)
            memcpy(&hook, &initArgs->options[i].extraInfo, sizeof hook);
    }
    if (hook) {
        callHook(hook, stdout, "%s\n", "Error occurred during initialization of VM");
        callHook(hook, stdout, "%s", "Too small maximum heap");
        callHook(hook, stdout, "\n");
    } else {
        fputs("Error occurred during initialization of VM\nToo small maximum heap\n", stdout);
    }
    fflush(NULL);
    _Exit(1);
}

static jclass JNICALL findClass(JNIEnv *env, const char *name)
{
    (void)env;
    logEvent("FindClass %s\n", name);
    if (strcmp(name, "java/lang/Thread") == 0)
        return (jclass)&threadClassObject;
    if (strcmp(name, "java/io/StringWriter") == 0)
        return (jclass)&writerClassObject;
    if (strcmp(name, "java/io/PrintWriter") == 0)
        return (jclass)&printerClassObject;
    if (strcmp(name, "java/lang/Throwable") == 0)
        return (jclass)&throwableClassObject;
    if (strcmp(name, "java/lang/String") == 0) {
        if (inScenario("string-class-null"))
            return NULL;
        if (inScenario("string-class-throws")) {
            pendingException = "java.lang.NoClassDefFoundError: java/lang/String";
            return NULL;
        }
        return (jclass)&stringClassObject;
    }
    if (inScenario("main-class-null"))
        return NULL;
    if (inScenario("main-class-throws")) {
        pendingException = "java.lang.NoClassDefFoundError: a/b/Main";
        return NULL;
    }
    return (jclass)&mainClassObject;
}

static jmethodID JNICALL getStaticMethodId(JNIEnv *env, jclass owner, const char *name,
                                           const char *signature)
{
    (void)env;
    logEvent("GetStaticMethodID %s %s %s\n", ((struct FakeObject *)owner)->kind, name, signature);
    if (owner == (jclass)&threadClassObject)
        return strcmp(name, "currentThread") == 0 ? (jmethodID)&currentThreadMethod : NULL;
    if (inScenario("main-method-throws")) {
        pendingException = "java.lang.NoSuchMethodError: main";
        return NULL;
    }
    return (jmethodID)&mainMethodObject;
}

static jobjectArray JNICALL newObjectArray(JNIEnv *env, jsize length, jclass elementClass,
                                           jobject initialElement)
{
    (void)env;
    logEvent("NewObjectArray %d %s %s\n", (int)length, ((struct FakeObject *)elementClass)->kind,
             initialElement ? "initial" : "null");
    if (inScenario("array-throws")) {
        pendingException = "java.lang.OutOfMemoryError: argument array";
        return NULL;
    }
    if (length > MaximumElements)
        return NULL;
    argumentArray.length = length;
    return (jobjectArray)&argumentArray;
}

static jstring JNICALL newString(JNIEnv *env, const jchar *units, jsize length)
{
    (void)env;
    logEvent("NewString %d\n", (int)stringCount);
    if (inScenario("second-string-throws") && stringCount == 1) {
        pendingException = "java.lang.OutOfMemoryError: argument string";
        return NULL;
    }
    if (stringCount >= MaximumElements)
        return NULL;
    struct FakeString *string = &strings[stringCount++];
    string->object.kind = "string";
    string->units = malloc(sizeof(jchar) * (size_t)(length > 0 ? length : 1));
    if (length > 0)
        memcpy(string->units, units, sizeof(jchar) * (size_t)length);
    string->length = length;
    return (jstring)string;
}

static void JNICALL setObjectArrayElement(JNIEnv *env, jobjectArray array, jsize index,
                                          jobject value)
{
    (void)env;
    ((struct FakeArray *)array)->elements[index] = (struct FakeString *)value;
}

static void JNICALL callStaticVoidMethodV(JNIEnv *env, jclass owner, jmethodID method,
                                          va_list arguments)
{
    (void)env;
    const struct FakeArray *array = va_arg(arguments, struct FakeArray *);
    logEvent("main %s %s, %d arguments:", ((struct FakeObject *)owner)->kind,
             method == (jmethodID)&mainMethodObject ? "main method" : "other method",
             (int)array->length);
    for (jsize i = 0; i < array->length; ++i) {
        logEvent(" [");
        for (jsize unit = 0; unit < array->elements[i]->length; ++unit)
            logEvent(" %x", (unsigned)array->elements[i]->units[unit]);
        logEvent(" ]");
    }
    logEvent("\n");
    if (inScenario("main-throws"))
        pendingException = "java.lang.IllegalStateException: thrown by main";
}

static jboolean JNICALL exceptionCheck(JNIEnv *env)
{
    (void)env;
    return pendingException ? JNI_TRUE : JNI_FALSE;
}

/* An exception's stack trace, as printStackTrace writes it: here the exception's text alone. */
static void formatStackTrace(char *buffer, size_t size, const char *exception)
{
    snprintf(buffer, size, "%s\n", exception);
}

/* As the JVM does, with the thread's name first; the exception is cleared. */
static void JNICALL exceptionDescribe(JNIEnv *env)
{
    (void)env;
    if (pendingException) {
        char trace[MaximumReport];
        formatStackTrace(trace, sizeof trace, pendingException);
        fprintf(stderr, "Exception in thread \"main\" %s", trace);
    }
    fflush(stderr);
    pendingException = NULL;
}

static jthrowable JNICALL exceptionOccurred(JNIEnv *env)
{
    (void)env;
    logEvent("ExceptionOccurred\n");
    if (!pendingException)
        return NULL;
    thrownException.text = pendingException;
    return (jthrowable)&thrownException;
}

static jmethodID JNICALL getMethodId(JNIEnv *env, jclass owner, const char *name,
                                     const char *signature)
{
    (void)env;
    logEvent("GetMethodID %s %s %s\n", ((struct FakeObject *)owner)->kind, name, signature);
    if (owner == (jclass)&threadClassObject && strcmp(name, "getName") == 0)
        return (jmethodID)&getNameMethod;
    if (owner == (jclass)&writerClassObject && strcmp(name, "<init>") == 0)
        return (jmethodID)&newWriterMethod;
    if (owner == (jclass)&writerClassObject && strcmp(name, "toString") == 0)
        return (jmethodID)&toStringMethod;
    if (owner == (jclass)&printerClassObject && strcmp(name, "<init>") == 0)
        return (jmethodID)&newPrinterMethod;
    if (owner == (jclass)&throwableClassObject && strcmp(name, "printStackTrace") == 0)
        return (jmethodID)&printStackTraceMethod;
    return NULL;
}

static jobject JNICALL newObjectV(JNIEnv *env, jclass owner, jmethodID constructor,
                                  va_list arguments)
{
    (void)env;
    (void)owner;
    if (constructor == (jmethodID)&newWriterMethod) {
        stringWriter.text[0] = '\0';
        return (jobject)&stringWriter;
    }
    if (constructor == (jmethodID)&newPrinterMethod) {
        printWriter.writer = va_arg(arguments, struct FakeWriter *);
        return (jobject)&printWriter;
    }
    return NULL;
}

static jobject JNICALL callStaticObjectMethodV(JNIEnv *env, jclass owner, jmethodID method,
                                               va_list arguments)
{
    (void)env;
    (void)owner;
    (void)arguments;
    return method == (jmethodID)&currentThreadMethod ? (jobject)&mainThread : NULL;
}

static jobject JNICALL callObjectMethodV(JNIEnv *env, jobject object, jmethodID method,
                                         va_list arguments)
{
    (void)env;
    (void)arguments;
    if (method == (jmethodID)&getNameMethod && object == (jobject)&mainThread)
        return (jobject)&mainThreadName;
    if (method == (jmethodID)&toStringMethod && object == (jobject)&stringWriter) {
        /* The fixtures' reports are ASCII. */
        jsize length = 0;
        for (const char *c = stringWriter.text; *c; ++c)
            reportUnits[length++] = (jchar)(unsigned char)*c;
        reportString.length = length;
        return (jobject)&reportString;
    }
    return NULL;
}

static void JNICALL callVoidMethodV(JNIEnv *env, jobject object, jmethodID method,
                                    va_list arguments)
{
    (void)env;
    if (method != (jmethodID)&printStackTraceMethod)
        return;
    const struct FakeThrowable *exception = (const struct FakeThrowable *)object;
    struct FakePrinter *printer = va_arg(arguments, struct FakePrinter *);
    formatStackTrace(printer->writer->text, sizeof printer->writer->text, exception->text);
}

static jsize JNICALL getStringLength(JNIEnv *env, jstring string)
{
    (void)env;
    return ((struct FakeString *)string)->length;
}

static const jchar *JNICALL getStringChars(JNIEnv *env, jstring string, jboolean *isCopy)
{
    (void)env;
    if (isCopy)
        *isCopy = JNI_FALSE;
    return ((struct FakeString *)string)->units;
}

static void JNICALL releaseStringChars(JNIEnv *env, jstring string, const jchar *units)
{
    (void)env;
    (void)string;
    (void)units;
}

static void JNICALL exceptionClear(JNIEnv *env)
{
    (void)env;
    logEvent("ExceptionClear\n");
    pendingException = NULL;
}

/* Every entry the launcher must not use stays null, so that a call to one of them crashes. */
static const struct JNINativeInterface_ nativeInterface = {
    .FindClass = findClass,
    .GetStaticMethodID = getStaticMethodId,
    .NewObjectArray = newObjectArray,
    .NewString = newString,
    .SetObjectArrayElement = setObjectArrayElement,
    .CallStaticVoidMethodV = callStaticVoidMethodV,
    .ExceptionCheck = exceptionCheck,
    .ExceptionDescribe = exceptionDescribe,
    .ExceptionClear = exceptionClear,
    .ExceptionOccurred = exceptionOccurred,
    .GetMethodID = getMethodId,
    .NewObjectV = newObjectV,
    .CallStaticObjectMethodV = callStaticObjectMethodV,
    .CallObjectMethodV = callObjectMethodV,
    .CallVoidMethodV = callVoidMethodV,
    .GetStringLength = getStringLength,
    .GetStringChars = getStringChars,
    .ReleaseStringChars = releaseStringChars,
};
static JNIEnv fakeEnv = &nativeInterface;

/* The launcher frees its option data only after the VM is gone: the strings must still read
 * as they did at creation. */
static int optionsIntact(void)
{
    for (jint i = 0; i < handedOptionCount; ++i) {
        if (memcmp(handedOptions[i], optionCopies[i], strlen(optionCopies[i]) + 1) != 0)
            return 0;
    }
    return 1;
}

/* What the VM allocated goes with it, so that LeakSanitizer sees only the launcher's leaks. */
static void freeVmMemory(void)
{
    for (jint i = 0; i < handedOptionCount; ++i) {
        free(optionCopies[i]);
        optionCopies[i] = NULL;
    }
    handedOptionCount = 0;
    for (jsize i = 0; i < stringCount; ++i) {
        free(strings[i].units);
        strings[i].units = NULL;
    }
    stringCount = 0;
}

static void reportThread(const char *call)
{
    if (!inScenario("report-threads"))
        return;
    if (onLoadingThread())
        logEvent("%s on the loading thread\n", call);
    else
        logEvent("%s on another thread, stack %lu KiB\n", call, (unsigned long)(threadStackSize() / 1024));
}

static jint JNICALL detachCurrentThread(JavaVM *vm)
{
    (void)vm;
    logEvent("DetachCurrentThread\n");
    return JNI_OK;
}

static jint JNICALL destroyJavaVm(JavaVM *vm)
{
    (void)vm;
    reportThread("DestroyJavaVM");
    logEvent("DestroyJavaVM, options %s\n", optionsIntact() ? "intact" : "changed");
    freeVmMemory();
    return JNI_OK;
}

static const struct JNIInvokeInterface_ invokeInterface = {
    .DestroyJavaVM = destroyJavaVm,
    .DetachCurrentThread = detachCurrentThread,
};
static JavaVM fakeVm = &invokeInterface;

/* The init args of JNI 1.1 up to javaStackSize: the only field a JVM of today fills in. */
struct Jni11InitArgs
{
    jint version;
    char **properties;
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
};

/* Asked for JNI 1.1, as the launcher does for -Xss0, the JVM tells the default stack size of a
 * Java thread and refuses the version. The double's default is a size of its own, 2 MiB, that a
 * test can tell from the system's. */
static jint defaultStackSize(struct Jni11InitArgs *initArgs)
{
    logEvent("GetDefaultJavaVMInitArgs version %x\n", (unsigned)initArgs->version);
    initArgs->javaStackSize = 2048 * 1024;
    return JNI_EVERSION;
}

JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void *argument)
{
    JavaVMInitArgs *initArgs = argument;
    if (initArgs->version == JNI_VERSION_1_1)
        return defaultStackSize(argument);
    defaultArgsSeen = argument;
    logEvent("GetDefaultJavaVMInitArgs version %x, %d options, ignoreUnrecognized %d\n",
             (unsigned)initArgs->version, (int)initArgs->nOptions,
             (int)initArgs->ignoreUnrecognized);
    for (jint i = 0; i < initArgs->nOptions; ++i) {
        const JavaVMOption *option = &initArgs->options[i];
        logEvent("option %s, extraInfo %s\n", option->optionString,
                 option->extraInfo ? "set" : "null");
        if (option->extraInfo) {
            /* JNI hands the hook over as an object pointer. */
            FormattedOutputHook hook;
            memcpy(&hook, &option->extraInfo, sizeof hook);
            callHook(hook, stderr, "hook of %s: %d\n", option->optionString, 42);
        }
    }
    return inScenario("default-args-refused") ? JNI_EVERSION : JNI_OK;
}

JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM **vm, void **env, void *argument)
{
    JavaVMInitArgs *initArgs = argument;
    logEvent("CreateJavaVM, env %s, %s init args\n", *env ? "set" : "null",
             argument == defaultArgsSeen ? "same" : "other");
    if (inScenario("create-fails"))
        return JNI_ERR;
    if (inScenario("create-exits"))
        reportInitializationFailureAndExit(initArgs);
    if (inScenario("create-leaves-no-vm"))
        return JNI_OK;
    reportThread("CreateJavaVM");
    if (inScenario("report-library-path")) {
        for (jint i = 0; i < initArgs->nOptions; ++i) {
            if (strncmp(initArgs->options[i].optionString, "-Djava.library.path=", 20) == 0)
                logEvent("library path %s\n", initArgs->options[i].optionString + 20);
        }
    }
    handedOptionCount = initArgs->nOptions < MaximumOptions ? initArgs->nOptions : MaximumOptions;
    for (jint i = 0; i < handedOptionCount; ++i) {
        handedOptions[i] = initArgs->options[i].optionString;
        size_t size = strlen(handedOptions[i]) + 1;
        optionCopies[i] = malloc(size);
        memcpy(optionCopies[i], handedOptions[i], size);
    }
    *vm = &fakeVm;
    *env = &fakeEnv;
    return JNI_OK;
}

#include "unloadlog.h"
