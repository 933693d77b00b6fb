#include "deployoutput.h"

#include <QDir>

#include <cstdio>

// What a message echoes (an argument, a file name, a tool's output) may hold a line break;
// the message stays one line, with each such character written as an escape.
static QString onOneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            line += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            line += QLatin1String("\\r");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
                 || c.category() == QChar::Separator_Paragraph)
            line += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

void printError(const QString &message)
{
    const QByteArray line = QStringLiteral("korvane-deploy: %1\n").arg(onOneLine(message)).toLocal8Bit();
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
