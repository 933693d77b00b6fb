#include "mainclass.h"

#include "exceptionreport.h"
#include "messages.h"

#include <QString>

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

    const jmethodID mainMethod =
            env->GetStaticMethodID(mainClassRef, "main", "([Ljava/lang/String;)V");
    if (reportPendingException(env, "Exception occurred while loading main method:\n"))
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

    env->CallStaticVoidMethod(mainClassRef, mainMethod, arguments);
    if (reportPendingException(env, "Exception occurred while executing main method:\n"))
        return -1;
    return 0;
}
