/*
 * Wraps calls into a running VM so that no step here leaves an exception pending: each result goes
 * through failed before the next call uses it. runtimeFeatureVersion reads a system property this
 * way, and a failure at any step becomes an empty text and finally 0.
 */
#include "jnicalls.h"

#include <QStringList>

bool threw(JNIEnv *env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

bool failed(JNIEnv *env, const void *result)
{
    // threw comes first so that the exception is cleared even when the result is null.
    return threw(env) || !result;
}

std::optional<QString> stringText(JNIEnv *env, jobject string)
{
    const jstring text = static_cast<jstring>(string);
    const jsize length = env->GetStringLength(text);
    const jchar *units = env->GetStringChars(text, nullptr);
    if (failed(env, units))
        return std::nullopt;
    // This constructor copies the characters, so the VM's buffer can be released right after.
    const QString copy(reinterpret_cast<const QChar *>(units), length);
    env->ReleaseStringChars(text, units);
    return copy;
}

// The launcher's own names are ASCII, which NewStringUTF takes as it is.
static QString systemProperty(JNIEnv *env, const char *name)
{
    const jclass system = env->FindClass("java/lang/System");
    if (failed(env, system))
        return QString();
    const jmethodID getProperty =
            env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
    if (failed(env, getProperty))
        return QString();
    const jstring key = env->NewStringUTF(name);
    if (failed(env, key))
        return QString();
    const jobject value = env->CallStaticObjectMethod(system, getProperty, key);
    if (failed(env, value))
        return QString();
    return stringText(env, value).value_or(QString());
}

int runtimeFeatureVersion(JNIEnv *env)
{
    const QStringList parts =
            systemProperty(env, "java.specification.version").split(QLatin1Char('.'));
    // "1.8" takes part 1, "25" part 0. Splitting an empty text still gives one empty part, so
    // first() has an element and toInt gives 0.
    return parts.value(parts.first() == QLatin1String("1") ? 1 : 0).toInt();
}
