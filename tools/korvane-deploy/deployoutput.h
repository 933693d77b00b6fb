#pragma once

#include <QString>

// Prints "korvane-deploy: <message>" as one line on standard error.
void printError(const QString &message);

// Prints text on standard output as it is (help texts, JSON).
void printText(const QString &text);

class QCommandLineParser;

// The parser's complaint about the command line, without its closing full stop, so that a
// pointer to the help can follow it on the same line.
QString usageErrorText(const QCommandLineParser &parser);
