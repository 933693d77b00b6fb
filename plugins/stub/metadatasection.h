#pragma once

// KORVANE_METADATA_SECTION places a plug-in's metadata block alone at the start of the
// section where Qt's loader looks for it when it reads the file without loading it. The
// section must be read-only: Qt refuses a writable one, and one whose first bytes are not the
// block's magic. Each toolchain needs its own spelling; this is the one place that knows them.

#if defined(__MINGW32__)
// GCC copies the section name into the assembler's .section directive; the flags after the
// name replace its own ("sr": readable and shared, hence 0x50000040), and the '#' turns the
// flags GCC appends into a comment. In the other order ("rs") the section comes out writable.
// The linker keeps the full name unless told to cut it to ".qtmetad" (see CMakeLists.txt).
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
