#pragma once

#include "parameterblockformat.h"

#include <QByteArray>
#include <QCborMap>
#include <QList>

// The launcher's runtime parameter block as this tool writes it, laid out as
// parameterblockformat.h says.
//
// The launcher's marker is gone once the block is written, though a parameter value may hold
// its text. The trailer is what lets `show` find the block again, and what tells such text from
// a block still to be written; its recorded length tells a real block from a chance occurrence
// of the trailer text.

constexpr qsizetype parameterBlockSize = ParameterBlock::Size;
constexpr qsizetype trailerTextSize = ParameterBlock::TrailerTextSize;
constexpr qsizetype trailerSize = ParameterBlock::TrailerSize;
constexpr qsizetype largestEncodingSize = ParameterBlock::LargestEncodingSize;

// The 17 bytes that stand at the start of a block that was never written.
QByteArray launcherBlockMarker();
QByteArray trailerText();

// The 16401 bytes that go over the block, for an encoding of at most largestEncodingSize.
QByteArray composeWrittenBlock(const QByteArray &encoding);

struct WrittenBlock
{
    qsizetype offset = 0;
    QCborMap parameters;
};

struct ParameterBlocks
{
    // Where the marker stands outside every written block: a parameter value may hold the
    // marker's text, and that marks no block.
    QList<qsizetype> markers;
    // Every block that carries a trailer and whose start decodes, without error, to a CBOR map
    // of exactly the recorded length.
    QList<WrittenBlock> writtenBlocks;
};

ParameterBlocks findParameterBlocks(const QByteArray &image);
