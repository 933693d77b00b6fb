#include "jnicalls.h"

bool threw(JNIEnv *env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

bool failed(JNIEnv *env, const void *result)
{
    return threw(env) || !result;
}

std::optional<QString> stringText(JNIEnv *env, jobject string)
{
    const jstring text = static_cast<jstring>(string);
    const jsize length = env->GetStringLength(text);
    const jchar *units = env->GetStringChars(text, nullptr);
    if (failed(env, units))
        return std::nullopt;
    const QString copy(reinterpret_cast<const QChar *>(units), length);
    env->ReleaseStringChars(text, units);
    return copy;
}
