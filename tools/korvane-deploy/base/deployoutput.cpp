#include "deployoutput.h"

#include <QDir>

#include <cstdio>

void printError(const QString &message)
{
    const QByteArray line = QStringLiteral("korvane-deploy: %1\n").arg(message).toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

void printText(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}
