#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the splash screen tests share: a private X display that the real splash library draws
// on, images of one colour to show on it, and runs of a program that say what the screen held
// while the program waited.

// The private display's size: a splash lies at its middle.
constexpr int privateScreenWidth = 640;
constexpr int privateScreenHeight = 480;

// A PNG image of one colour, "RRGGBB" in hexadecimal.
QByteArray solidPng(int width, int height, const QByteArray &colour);

// Why there can be no private display here (Xvfb or ImageMagick's import is not installed), or
// an empty text.
QString whyNoPrivateDisplay();

// An Xvfb server on a free display of its own, stopped with the object.
struct PrivateDisplay
{
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay &) = delete;
    PrivateDisplay &operator=(const PrivateDisplay &) = delete;
    ~PrivateDisplay();

    // Starts the server; false when it names no display.
    bool start();

    QProcess server;
    QByteArray name;   // ":N"
};

struct ProbeRun
{
    QByteArray firstLine;
    QByteArray screenPixel;   // "rrggbb" at the middle of the screen while the program waited
    QByteArray standardOutput;
    QByteArray standardError;
    int exitCode = -1;
};

// Runs the program on the display; once it has written its first line, takes the screen's
// middle pixel, then ends its standard input, which lets a program that waits for that end.
ProbeRun runOnDisplay(const PrivateDisplay &display, const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
