#pragma once

#include <QByteArray>
#include <QByteArrayList>

// An option as messages show it: a -D property whose name speaks of a secret (password, passwd,
// secret, token, credential, in any case) with its value as "****"; any other option unchanged.
QByteArray shownJvmOption(const QByteArray &option);

// The options of the "JVM options: %s\n" line, joined by one space, each as shownJvmOption
// gives it.
QByteArray shownJvmOptions(const QByteArrayList &options);

// The same for a message box, which grows with its text until its headline and button leave
// the screen: an option of more than maximumBoxOptionLength bytes is cut to that and "...",
// and once the line holds maximumBoxOptionsLength bytes the rest are counted, not shown.
constexpr qsizetype maximumBoxOptionLength = 200;
constexpr qsizetype maximumBoxOptionsLength = 1000;
QByteArray shortenedJvmOptions(const QByteArrayList &options);
