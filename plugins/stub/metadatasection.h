#pragma once

// KORVANE_METADATA_SECTION places a plug-in's metadata block alone at the start of the
// section where Qt's loader looks for it when it reads the file without loading it. The
// section must be read-only: Qt refuses a writable one, and one whose first bytes are not the
// block's magic. Each toolchain needs its own spelling; this is the one place that knows them.

#if defined(__MINGW32__) && defined(__clang__)
// clang (Zig's, llvm-mingw's) takes a section attribute's name literally, so the flags come
// from a .section directive of its own ahead of the block ("sr": readable and shared,
// 0x50000040); the attribute then puts the block into that section. lld cuts the name of a
// section that is not discardable to the eight characters ".qtmetad" by itself.
__asm__(".section .qtmetadata,\"sr\"\n.text\n");
#  define KORVANE_METADATA_SECTION __attribute__((section(".qtmetadata"), used, aligned(1)))
#elif defined(__MINGW32__)
// GCC copies the section name into the assembler's .section directive; the flags after the
// name replace its own ("sr": readable and shared, hence 0x50000040), and the '#' turns the
// flags GCC appends into a comment. In the other order ("rs") the section comes out writable.
// GNU ld keeps the full name unless told to cut it to ".qtmetad" (see CMakeLists.txt).
#  define KORVANE_METADATA_SECTION __attribute__((section(".qtmetadata,\"sr\" #"), used, aligned(1)))
#elif defined(_MSC_VER)
// MSVC and clang-cl. clang-cl ignores "shared" in the pragma (with a warning), so the linker
// is told the section's attributes as well; given the full name, it writes ".qtmetad" with
// 0x50000040.
#  if defined(__clang__)
#    pragma section(".qtmetadata", read)
#  else
#    pragma section(".qtmetadata", read, shared)
#  endif
#  pragma comment(linker, "/SECTION:.qtmetadata,RS")
#  define KORVANE_METADATA_SECTION __declspec(allocate(".qtmetadata"))
#elif defined(__ELF__)
#  define KORVANE_METADATA_SECTION __attribute__((section(".qtmetadata"), used, aligned(1)))
#else
#  error "No metadata section is known for this toolchain"
#endif
