#pragma once

#include <QByteArrayView>
#include <QString>

// What the headers of a library file say about it, read without loading it: the processor
// it was built for, and whether the file ends before the data its headers place in it. The
// loader maps what the headers name, so a file cut short (an interrupted copy) would kill the
// process with a bus error rather than fail to load; and a library of another processor can
// never load, though a Java home holding it looks complete.
struct LibraryImage
{
    enum Format { Unrecognised, Elf, Pe };
    Format format = Unrecognised;
    quint16 machine = 0;   // ELF e_machine, or the PE file header's Machine
    bool cutShort = false;
};

// Reads the headers from the whole file's bytes. An image cut off inside its own headers is
// recognised by its magic and reported cut short; anything else that does not parse is
// unrecognised.
LibraryImage inspectLibraryImage(QByteArrayView file);

// The same for a file on disk; unrecognised when it cannot be read.
LibraryImage readLibraryImage(const QString &path);

// The format and machine of this launcher's own image: what its loader can load.
LibraryImage ownLibraryImage();

// An image of this launcher's format built for another processor. An unrecognised image, or
// one of another format, is left for the loader to judge.
bool isForAnotherProcessor(const LibraryImage &image);

// "x64", "ARM64", "x86", or the machine's number for any other.
QString machineName(const LibraryImage &image);
