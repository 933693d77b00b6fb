/*
 * Turns JVM options into one line of text for messages. Values are masked one option at a time by
 * shownJvmOption, and both line builders pass through it; the box variant also limits length.
 */
#include "jvmoptionsline.h"

#include <QByteArrayView>

QByteArray shownJvmOption(const QByteArray &option)
{
    static constexpr QByteArrayView secretWords[] = { "password", "passwd", "secret", "token",
                                                      "credential" };
    const qsizetype equals = option.indexOf('=');
    if (!option.startsWith("-D") || equals < 0)
        return option;
    // Only the name is searched: -Ddb.Password=abc becomes -Ddb.Password=****, while -Dmode=token
    // stays as it is.
    const QByteArray name = option.first(equals).toLower();
    for (const QByteArrayView word : secretWords) {
        if (name.contains(word))
            return option.first(equals + 1) + "****";
    }
    return option;
}

QByteArray shownJvmOptions(const QByteArrayList &options)
{
    QByteArrayList shown;
    shown.reserve(options.size());
    for (const QByteArray &option : options)
        shown.append(shownJvmOption(option));
    return shown.join(' ');
}

// Cut where no UTF-8 sequence is split: the box decodes the text.
static QByteArray cutOption(const QByteArray &option)
{
    if (option.size() <= maximumBoxOptionLength)
        return option;
    qsizetype length = maximumBoxOptionLength;
    // Steps back over continuation bytes: if a two-byte character fills bytes 199 and 200, the cut
    // moves from 200 to 199.
    while (length > 0 && (uchar(option.at(length)) & 0xc0) == 0x80)
        --length;
    return option.first(length) + "...";
}

QByteArray shortenedJvmOptions(const QByteArrayList &options)
{
    QByteArray line;
    qsizetype shown = 0;
    for (const QByteArray &option : options) {
        // Tested before adding, so the last option may carry the line past the limit.
        if (line.size() >= maximumBoxOptionsLength)
            break;
        if (!line.isEmpty())
            line += ' ';
        // Masking precedes cutting, so the whole name is examined.
        line += cutOption(shownJvmOption(option));
        ++shown;
    }
    if (shown < options.size())
        line += " (" + QByteArray::number(options.size() - shown) + " more not shown)";
    return line;
}
