#pragma once
// The window program's command line: vozodaz [--help] [--version] [image.cue|.toc|.nrg ...].
// Disc images named on it are listed as drives after every other drive, as if they were in
// VOZODAZ_DISC_IMAGES, so a file manager's "Open with" lists the image it opens with.

#include <QStringList>

// Parses the program's arguments (the program's name first). --help and --version print and end the
// process with 0, a command line that cannot be used prints why (and where help is) and ends it
// with 2; otherwise the disc images' absolute paths are returned.
QStringList ParseWindowCommandLine(const QStringList& arguments);

// True when the command line is answered without a window: --help, --version, or a command line
// that cannot be used. Qt's own options of a window program (-platform, -style...) do not count.
// Such a command line needs no display, so the program makes no window connection for it.
bool AsksForTextOnly(int argc, char** argv);

// Appends the images to VOZODAZ_DISC_IMAGES.
void AddDiscImages(const QStringList& images);
