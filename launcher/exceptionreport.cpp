/*
 * Puts a pending Java exception into words for the user. describePendingException lets the JVM
 * print it where standard error is seen, and otherwise has pendingExceptionReport build the same
 * text through JNI calls into the VM. Each lookup or call is checked before its result is used,
 * and the first failure gives up the whole report, so no partial one is shown.
 */
#include "exceptionreport.h"

#include "jnicalls.h"
#include "messages.h"

// A step that threw leaves no exception pending (jnicalls.h). The local references made here
// go with the VM, which the failure being reported ends.

static std::optional<QString> currentThreadName(JNIEnv *env)
{
    const jclass threadClass = env->FindClass("java/lang/Thread");
    if (failed(env, threadClass))
        return std::nullopt;
    const jmethodID currentThread =
            env->GetStaticMethodID(threadClass, "currentThread", "()Ljava/lang/Thread;");
    if (failed(env, currentThread))
        return std::nullopt;
    // This is the thread that owns env, the one the exception was pending on.
    const jobject thread = env->CallStaticObjectMethod(threadClass, currentThread);
    if (failed(env, thread))
        return std::nullopt;
    const jmethodID getName = env->GetMethodID(threadClass, "getName", "()Ljava/lang/String;");
    if (failed(env, getName))
        return std::nullopt;
    const jobject name = env->CallObjectMethod(thread, getName);
    if (failed(env, name))
        return std::nullopt;
    return stringText(env, name);
}

// Does in JNI what Java writes as exception.printStackTrace(new PrintWriter(writer)), then reads
// writer.toString().
static std::optional<QString> stackTraceText(JNIEnv *env, jthrowable exception)
{
    const jclass writerClass = env->FindClass("java/io/StringWriter");
    if (failed(env, writerClass))
        return std::nullopt;
    const jmethodID newWriter = env->GetMethodID(writerClass, "<init>", "()V");
    if (failed(env, newWriter))
        return std::nullopt;
    const jobject writer = env->NewObject(writerClass, newWriter);
    if (failed(env, writer))
        return std::nullopt;
    const jclass printerClass = env->FindClass("java/io/PrintWriter");
    if (failed(env, printerClass))
        return std::nullopt;
    const jmethodID newPrinter = env->GetMethodID(printerClass, "<init>", "(Ljava/io/Writer;)V");
    if (failed(env, newPrinter))
        return std::nullopt;
    const jobject printer = env->NewObject(printerClass, newPrinter, writer);
    if (failed(env, printer))
        return std::nullopt;
    const jclass throwableClass = env->FindClass("java/lang/Throwable");
    if (failed(env, throwableClass))
        return std::nullopt;
    const jmethodID printStackTrace =
            env->GetMethodID(throwableClass, "printStackTrace", "(Ljava/io/PrintWriter;)V");
    if (failed(env, printStackTrace))
        return std::nullopt;
    // A PrintWriter made on a Writer keeps no buffer of its own: the text is in the writer.
    env->CallVoidMethod(exception, printStackTrace, printer);
    // A void call returns nothing to test, and an exception class may override printStackTrace
    // with code that throws.
    if (threw(env))
        return std::nullopt;
    const jmethodID toString = env->GetMethodID(writerClass, "toString", "()Ljava/lang/String;");
    if (failed(env, toString))
        return std::nullopt;
    const jobject text = env->CallObjectMethod(writer, toString);
    if (failed(env, text))
        return std::nullopt;
    return stringText(env, text);
}

QString pendingExceptionReport(JNIEnv *env)
{
    // The reference outlives the clearing, which must come first: JNI forbids calls such as
    // FindClass while an exception is pending.
    const jthrowable exception = env->ExceptionOccurred();
    env->ExceptionClear();
    if (!exception)
        return QString();
    const std::optional<QString> threadName = currentThreadName(env);
    const std::optional<QString> stackTrace = threadName ? stackTraceText(env, exception)
                                                         : std::nullopt;
    // Without a thread name the trace was not tried either, so this test covers both values used
    // below.
    if (!stackTrace)
        return QString();
    // Both values go in at once: a thread named "pool-%2" keeps its name, where chained arg calls
    // would put the trace into it.
    return QStringLiteral("Exception in thread \"%1\" %2").arg(*threadName, *stackTrace);
}

void describePendingException(JNIEnv *env)
{
    if (messagesReachStandardError()) {
        // ExceptionDescribe also clears the exception, so neither path leaves it pending.
        env->ExceptionDescribe();
        return;
    }
    const QString report = pendingExceptionReport(env);
    if (!report.isEmpty())
        printMessage("%s", messageText(report));
}
