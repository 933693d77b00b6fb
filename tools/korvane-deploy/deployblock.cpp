/*
 * Builds parameter blocks of a fixed size and finds them again in the bytes of an image. A block
 * is the CBOR encoding, zeros up to largestEncodingSize, the encoding's length as four big-endian
 * bytes, and the trailer text. The search works backwards from each trailer text.
 */
#include "deployblock.h"

#include "deployfiles.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

QByteArray launcherBlockMarker()
{
    return QByteArrayLiteral("KORVANE_LAUNCHER!");
}

QByteArray trailerText()
{
    return QByteArrayLiteral("KORVANE-DEPLOY-PARAMETERS");
}

QByteArray composeWrittenBlock(const QByteArray &encoding)
{
    Q_ASSERT(encoding.size() <= largestEncodingSize);
    QByteArray block = encoding;
    // The padding keeps the length and the trailer at the same distance from the block's start,
    // whatever the encoding's size.
    block.append(largestEncodingSize - encoding.size(), '\0');
    char length[4];
    qToBigEndian(quint32(encoding.size()), length);
    block.append(length, sizeof length);
    block.append(trailerText());
    return block;
}

QList<WrittenBlock> findWrittenBlocks(const QByteArray &image)
{
    QList<WrittenBlock> blocks;
    for (const qsizetype textAt : findAllOccurrences(image, trailerText())) {
        // The trailer text ends the block, so its end less the block size is the start; that is
        // negative when the text stands too near the image's beginning.
        const qsizetype blockAt = textAt + trailerTextSize - parameterBlockSize;
        if (blockAt < 0)
            continue;
        const QByteArray block = image.mid(blockAt, parameterBlockSize);
        const qsizetype recordedLength = qFromBigEndian<quint32>(block.constData() + largestEncodingSize);
        // The reader stops after one item, so its offset is the encoding's true length without the
        // padding. Text that merely looks like a trailer is dropped when that length or the map is
        // not there.
        QCborStreamReader reader(block);
        const QCborValue value = QCborValue::fromCbor(reader);
        // The error is tested before the value is looked at: Qt can trip over an item that
        // was cut off.
        if (reader.lastError() != QCborError::NoError || reader.currentOffset() != recordedLength
            || !value.isMap())
            continue;
        blocks.append(WrittenBlock{blockAt, value.toMap()});
    }
    return blocks;
}
