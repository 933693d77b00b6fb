#pragma once

#include <QString>

// Prints "korvane-deploy: <message>" as one line on standard error.
void printError(const QString &message);

// Prints text on standard output as it is (help texts, JSON).
void printText(const QString &text);

// A path as messages show it: with the system's own separators (backslashes on Windows).
QString shownPath(const QString &path);
