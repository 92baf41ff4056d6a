#pragma once
// vozodaz-cli --each-disc: a stack of discs through one drive. It waits for a disc, makes its
// intro named after it, ejects it and waits for the next, until Ctrl-C. An empty drive or an open
// tray is waited on quietly; a disc that fails is ejected and said, and the series goes on. The
// loop is the job layer's (job/DiscSeries.h), which the window runs too; this is its terminal.

#include "cdaudio/Bass.h"
#include "job/IntroJob.h"

// Runs the series on drive with the job of request (its name is the disc's); quiet as
// --quiet. Each intro made goes to stdout, a line each, as a single job prints it. Returns the
// exit status: 128 + the signal that ended it.
int RunDiscSeries(TIntroRequest request, DWORD drive, bool quiet);
