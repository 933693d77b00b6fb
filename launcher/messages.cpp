/*
 * Builds each message as one complete byte array before deliverMessage gets it.
 */
#include "messages.h"

#include <QtGlobal>

#include <cstdio>

void printMessage(const char *format)
{
    // No formatting happens here, so a percent sign prints as it stands.
    deliverMessage(QByteArray(format));
}

void printMessage(const char *format, const QByteArray &argument)
{
    // Measures only: "%s\n" with "abc" gives 4, the terminating zero not counted.
    const int size = std::snprintf(nullptr, 0, format, argument.constData());
    if (size < 0)
        return;
    // QByteArray keeps room for the terminating zero byte that snprintf writes.
    QByteArray text(size, Qt::Uninitialized);
    std::snprintf(text.data(), std::size_t(size) + 1, format, argument.constData());
    deliverMessage(text);
}

QByteArray messageText(const QString &text)
{
    return text.toLocal8Bit();
}

void dropQtMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
}
