/*
 * Shows a test what a program draws, without touching the user's own screen. start() launches an
 * Xvfb server and stores the name of its display, which runOnDisplay hands to the program as
 * DISPLAY and to the screenshot tool, so it has to succeed first. solidPng builds its images from
 * PNG chunks by hand, which leaves one known colour to look for.
 */
#include "splashdisplay.h"

#include <QStandardPaths>

namespace {

// The CRC-32 that PNG chunks end with (ISO 3309).
quint32 crc32Of(const QByteArray &bytes)
{
    quint32 crc = 0xffffffff;
    for (const char byte : bytes) {
        // The cast matters where char is signed: 0x89 would otherwise be widened with ones and
        // change the upper bits too.
        crc ^= quint8(byte);
        // Bits are taken lowest first, which is why the polynomial stands in its reversed form.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (crc & 1 ? 0xedb88320 : 0);
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray chunk;
    const auto appendNumber = [&chunk](quint32 number) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.append(char(number >> shift));
    };
    // The length counts the data alone, while the checksum covers type and data: an empty IEND has
    // length 0 and takes 12 bytes.
    appendNumber(quint32(data.size()));
    const QByteArray typed = type + data;
    chunk.append(typed);
    appendNumber(crc32Of(typed));
    return chunk;
}

} // namespace

QByteArray solidPng(int width, int height, const QByteArray &colour)
{
    const QByteArray pixel = QByteArray::fromHex(colour);
    QByteArray rows;
    // Each row starts with its filter type, 0 for none: two red pixels give 00 ff0000 ff0000, 7
    // bytes.
    for (int y = 0; y < height; ++y)
        rows.append('\0' + pixel.repeated(width));
    QByteArray header;
    for (const int size : { width, height })
        header.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    // The length is given because the literal holds null bytes.
    header.append("\x08\x02\x00\x00\x00", 5);   // 8 bits per channel, RGB
    // qCompress gives a zlib stream behind a 4-byte length of its own.
    return QByteArray("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header)
            + pngChunk("IDAT", qCompress(rows).sliced(4)) + pngChunk("IEND", QByteArray());
}

PrivateDisplay::~PrivateDisplay()
{
    if (server.state() != QProcess::NotRunning) {
        server.kill();
        server.waitForFinished();
    }
}

QString whyNoPrivateDisplay()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return QStringLiteral("needs Xvfb and ImageMagick's import (scripts/install-deps.sh)");
    return QString();
}

bool PrivateDisplay::start()
{
    // -displayfd 1: the server picks a free display and names it on its standard output.
    server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("%1x%2x24").arg(privateScreenWidth).arg(privateScreenHeight) });
    // Output can arrive in pieces, so this waits for a whole line; ten seconds without any, or the
    // server's end, stop the loop.
    while (!server.canReadLine() && server.waitForReadyRead(10000)) {
    }
    const QByteArray number = server.readLine().trimmed();
    if (number.isEmpty())
        return false;
    // "99" becomes ":99".
    name = ':' + number;
    return true;
}

ProbeRun runOnDisplay(const PrivateDisplay &display, const QString &program, const QStringList &arguments,
                      const QProcessEnvironment &environment)
{
    QProcessEnvironment childEnvironment = environment;
    childEnvironment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name));
    QProcess process;
    process.setProcessEnvironment(childEnvironment);
    process.start(program, arguments);
    ProbeRun run;
    while (!process.canReadLine() && process.waitForReadyRead(60000)) {
    }
    run.firstLine = process.readLine();
    if (!run.firstLine.isEmpty()) {
        QProcess screenshot;
        screenshot.start(QStringLiteral("import"),
                         { QStringLiteral("-display"), QString::fromLatin1(display.name), QStringLiteral("-window"),
                           QStringLiteral("root"), QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("-crop"),
                           QStringLiteral("1x1+%1+%2").arg(privateScreenWidth / 2).arg(privateScreenHeight / 2),
                           QStringLiteral("txt:-") });
        screenshot.waitForFinished(30000);
        // "0,0: (255,0,0)  #FF0000  red"
        const QByteArray text = screenshot.readAllStandardOutput();
        // ImageMagick's text output starts with a comment line that has a "#" of its own, so the
        // last one is the colour's.
        const qsizetype hash = text.lastIndexOf('#');
        if (hash >= 0)
            run.screenPixel = text.mid(hash + 1, 6).toLower();
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        process.kill();
    process.waitForFinished();
    // The first line was already taken out of the buffer, so it is put back in front.
    run.standardOutput = run.firstLine + process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    // A crashed or killed program has no exit code of its own and is given -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}
