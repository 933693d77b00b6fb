#pragma once

#include <QByteArray>

// What stamp reads of a Windows executable (a PE image): the headers only, bounds-checked.

bool isPeImage(const QByteArray &image);

// Whether the image carries an Authenticode signature: its security directory (data directory
// entry 4 of the optional header) is not empty. Stamping changes the image, so a signature
// made before it no longer matches.
bool carriesSignature(const QByteArray &image);

// Points the COFF header of an updated image at its symbol table again. The system's resource
// updater moves what follows the sections (the symbol and string tables of a mingw build, which
// run to the end of the file) when the resources grow, and leaves the pointer to them as it was;
// tools that read the section names from there then take the image for a broken one. Changes
// nothing unless the updated image ends with the original's tables.
void repointSymbolTable(const QByteArray &original, QByteArray *updated);
