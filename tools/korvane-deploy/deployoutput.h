#pragma once

#include <QString>

// Prints "korvane-deploy: <message>" as one line on standard error.
void printError(const QString &message);

// Prints text on standard output as it is (help texts, JSON).
void printText(const QString &text);

#include <QStringList>

#include <optional>

class QCommandLineParser;

// Adds --help to the subcommand's parser and parses its arguments. A usage error (one line
// with a pointer to the help) and --help end the subcommand here: the exit status is returned
// then, nothing when the subcommand is to go on.
std::optional<int> parseSubcommand(QCommandLineParser &parser, const QString &name,
                                   const QStringList &arguments, const QString &helpText);
