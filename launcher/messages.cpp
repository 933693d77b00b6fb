#include "messages.h"

#include <cstdio>

void printMessage(const char *format)
{
    std::fputs(format, stderr);
    std::fflush(stderr);
}

void printMessage(const char *format, const QByteArray &argument)
{
    std::fprintf(stderr, format, argument.constData());
    std::fflush(stderr);
}

QByteArray messageText(const QString &text)
{
    return text.toLocal8Bit();
}
