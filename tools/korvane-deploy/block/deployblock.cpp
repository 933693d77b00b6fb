/*
 * Builds the bytes that replace the launcher's block and finds such blocks again in an image.
 * Finding works backwards from each trailer text to where its block would start, and accepts the
 * place only if the CBOR there bears out the recorded length. Written blocks are collected before
 * markers, because a marker counts only when it lies outside all of them.
 */
#include "deployblock.h"

#include "deployfiles.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QtEndian>

QByteArray launcherBlockMarker()
{
    return QByteArray(ParameterBlock::Marker, ParameterBlock::MarkerSize);
}

QByteArray trailerText()
{
    return QByteArray(ParameterBlock::TrailerText, ParameterBlock::TrailerTextSize);
}

QByteArray composeWrittenBlock(const QByteArray &encoding)
{
    Q_ASSERT(encoding.size() <= largestEncodingSize);
    QByteArray block = encoding;
    // Zero padding puts the length and the trailer text at the same offsets whatever the
    // encoding's size, which findWrittenBlocks relies on.
    block.append(largestEncodingSize - encoding.size(), '\0');
    char length[4];
    qToBigEndian(quint32(encoding.size()), length);
    block.append(length, sizeof length);
    block.append(trailerText());
    return block;
}

namespace {

QList<WrittenBlock> findWrittenBlocks(const QByteArray &image)
{
    QList<WrittenBlock> blocks;
    for (const qsizetype textAt : findAllOccurrences(image, trailerText())) {
        // The trailer text ends the block, so the block starts parameterBlockSize bytes before the
        // text's end. A text too near the start of the image gives a negative offset and is passed
        // over.
        const qsizetype blockAt = textAt + trailerTextSize - parameterBlockSize;
        if (blockAt < 0)
            continue;
        const QByteArray block = image.mid(blockAt, parameterBlockSize);
        const qsizetype recordedLength = qFromBigEndian<quint32>(block.constData() + largestEncodingSize);
        // Only the first CBOR item is decoded, so the reader's offset afterwards is the encoding's
        // length without the padding.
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

bool liesInAWrittenBlock(qsizetype offset, const QList<WrittenBlock> &writtenBlocks)
{
    for (const WrittenBlock &block : writtenBlocks) {
        // The end is exclusive: a block of 16401 bytes at 1000 covers 1000 to 17400, and a marker
        // at 17401 is outside it.
        if (offset >= block.offset && offset < block.offset + parameterBlockSize)
            return true;
    }
    return false;
}

} // namespace

ParameterBlocks findParameterBlocks(const QByteArray &image)
{
    ParameterBlocks blocks;
    blocks.writtenBlocks = findWrittenBlocks(image);
    for (const qsizetype markerAt : findAllOccurrences(image, launcherBlockMarker())) {
        if (!liesInAWrittenBlock(markerAt, blocks.writtenBlocks))
            blocks.markers.append(markerAt);
    }
    return blocks;
}
