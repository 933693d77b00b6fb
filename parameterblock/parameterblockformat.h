#pragma once

#include <QtGlobal>

// The runtime parameter block: the bytes that korvane-deploy writes into a copy of the launcher
// and that the launcher decodes when it starts.
//
//   offset 0       the CBOR encoding of the parameter map, integer keys (the only part the
//                  launcher reads)
//   then           zero bytes
//   offset 16372   the encoding's length, 4 bytes, big-endian
//   offset 16376   the trailer text, ending with the block
//
// A launcher as built holds the marker at the start of its block and zero bytes after it.
namespace ParameterBlock {

inline constexpr qsizetype Size = 16401;

inline constexpr char Marker[] = "KORVANE_LAUNCHER!";
inline constexpr qsizetype MarkerSize = sizeof Marker - 1;

inline constexpr char TrailerText[] = "KORVANE-DEPLOY-PARAMETERS";
inline constexpr qsizetype TrailerTextSize = sizeof TrailerText - 1;
inline constexpr qsizetype TrailerSize = 4 + TrailerTextSize;
inline constexpr qsizetype LargestEncodingSize = Size - TrailerSize;

// The map's keys. New keys take the next number: a launcher ignores the keys it does not know,
// and reads a missing key as its default.
enum Key : qint64 {
    JvmLocationMode = 0,
    LocalJavaHome = 1,
    MinimumJavaVersion = 2,
    MainClass = 3,
    ClassPath = 4,
    ModulePath = 5,
    LibraryPath = 6,
    JvmOptions = 7,
    MinimumJNIVersion = 8,
    JvmArgumentPrefixes = 9,
    UserOptions = 10,
    StartupCache = 11,
};
inline constexpr qsizetype KeyCount = 12;

// The values of JvmLocationMode.
enum JvmLocation : qint64 {
    InstalledJava = 0,
    LocalJava = 1,
};

} // namespace ParameterBlock
