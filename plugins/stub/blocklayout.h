#pragma once

#include <QtPlugin>

#include <cstddef>
#include <cstdint>

// The plug-in metadata block in Qt's format, version 1, and the few CBOR pieces its maps are
// made of. Everything here is evaluated by the compiler: a block is a constant whose bytes the
// linker places as they are, and no code ever runs to build one.

template <std::size_t Size>
struct ByteRun
{
    unsigned char bytes[Size];
};

template <std::size_t MapSize>
struct MetaDataBlock
{
    ByteRun<12> magic;
    ByteRun<4> header;
    ByteRun<MapSize> map;
};

// The loader reads the block as one run of bytes from the start of its section: no padding
// may stand between the parts, nor behind them.
static_assert(alignof(MetaDataBlock<1>) == 1);
static_assert(sizeof(MetaDataBlock<62>) == 12 + 4 + 62);

// Qt's integer keys of the metadata map.
constexpr std::int64_t iidKey = 2;
constexpr std::int64_t classNameKey = 3;

// The characters of a text, without its terminating zero.
template <std::size_t Length>
constexpr ByteRun<Length - 1> asciiRun(const char (&text)[Length])
{
    ByteRun<Length - 1> characters{};
    for (std::size_t i = 0; i + 1 < Length; ++i)
        characters.bytes[i] = static_cast<unsigned char>(text[i]);
    return characters;
}

constexpr ByteRun<12> metaDataMagic()
{
    return asciiRun("QTMETADATA !");
}

// The version bytes are those of the Qt that builds the library: the loader refuses a plug-in
// that claims a newer minor version than its own. No requirement flag is set, so neither a
// debug-build mark nor a processor level restricts which hosts accept the plug-in.
constexpr ByteRun<4> metaDataHeader()
{
    return { { QPluginMetaData::CurrentMetaDataVersion, QT_VERSION_MAJOR, QT_VERSION_MINOR, 0 } };
}

template <std::size_t... Sizes>
constexpr ByteRun<(Sizes + ...)> joinRuns(const ByteRun<Sizes> &...runs)
{
    ByteRun<(Sizes + ...)> joined{};
    std::size_t at = 0;
    auto append = [&joined, &at](const auto &run) {
        for (unsigned char byte : run.bytes)
            joined.bytes[at++] = byte;
    };
    (append(runs), ...);
    return joined;
}

// CBOR (RFC 8949) heads in their shortest form: the major type in the top three bits and the
// argument either in the low five bits or in the 1, 2, 4 or 8 bytes that follow.
constexpr std::size_t cborHeadSize(std::uint64_t argument)
{
    return argument < 24 ? 1 : argument <= 0xff ? 2 : argument <= 0xffff ? 3
            : argument <= 0xffffffff ? 5 : 9;
}

template <std::uint64_t Argument>
constexpr ByteRun<cborHeadSize(Argument)> cborHead(unsigned char majorType)
{
    ByteRun<cborHeadSize(Argument)> head{};
    const unsigned char type = static_cast<unsigned char>(majorType << 5);
    if constexpr (cborHeadSize(Argument) == 1) {
        head.bytes[0] = static_cast<unsigned char>(type | Argument);
    } else {
        constexpr std::size_t followingBytes = cborHeadSize(Argument) - 1;
        constexpr unsigned char lengthCode = followingBytes == 1 ? 24 : followingBytes == 2 ? 25
                : followingBytes == 4 ? 26 : 27;
        head.bytes[0] = static_cast<unsigned char>(type | lengthCode);
        for (std::size_t i = 0; i < followingBytes; ++i)
            head.bytes[1 + i] = static_cast<unsigned char>(Argument >> (8 * (followingBytes - 1 - i)));
    }
    return head;
}

// A negative integer -1 - n is written as major type 1 with the argument n.
template <std::int64_t Value>
constexpr auto cborInteger()
{
    if constexpr (Value >= 0)
        return cborHead<static_cast<std::uint64_t>(Value)>(0);
    else
        return cborHead<static_cast<std::uint64_t>(-1 - Value)>(1);
}

template <std::size_t Length>
constexpr auto cborText(const char (&text)[Length])
{
    return joinRuns(cborHead<Length - 1>(3), asciiRun(text));
}

template <std::size_t Length>
constexpr auto cborFilledByteString(unsigned char filler)
{
    ByteRun<Length> contents{};
    for (unsigned char &byte : contents.bytes)
        byte = filler;
    return joinRuns(cborHead<Length>(2), contents);
}

template <std::size_t Entries>
constexpr auto cborMapHead()
{
    return cborHead<Entries>(5);
}

constexpr ByteRun<1> cborIndefiniteMapStart()
{
    return { { 0xbf } };
}

constexpr ByteRun<1> cborBreak()
{
    return { { 0xff } };
}
