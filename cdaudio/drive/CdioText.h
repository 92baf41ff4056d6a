#pragma once
// Reads a disc's CD-TEXT through libcdio, from a real drive or an image (a cue sheet's TITLE and
// PERFORMER lines, a cdrdao TOC's CD_TEXT blocks), in the language block libcdio selects first.

#include "cdaudio/drive/CdText.h"

#include <cdio/cdio.h>

// The disc's CD-TEXT by track index (the disc's first track number is index 0); an empty record
// when the disc carries none. libcdio takes the texts of a cue sheet or TOC file for Latin-1;
// with fromSheet, a text whose bytes were in fact UTF-8 is given back as written.
CdDiscText ReadCdioText(CdIo_t* cdio, bool fromSheet);

// A text that libcdio turned from Latin-1 into UTF-8: the original bytes when they are UTF-8
// with at least one character beyond ASCII, else the text unchanged.
std::string UndoLatin1Reading(const std::string& text);
