#include "messages.h"

#include <QtGlobal>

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

void dropQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
