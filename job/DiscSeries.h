#pragma once
// A series of discs through one drive, the same loop for the command line (--each-disc) and the
// window ("Серия дисков"): it waits for a disc, makes its intro named after it ("Artist - Album",
// never a name the series gave before), ejects it, waits for the drive to be empty and then for
// the next disc, until the front end cancels. An empty drive or an open tray is waited on quietly;
// a disc that fails is ejected and reported, and the series goes on. What the front end does
// (pumping its messages, running the job with its own progress, telling the user) comes in as
// callbacks; the loop itself is Qt-free.

#include "cdaudio/Bass.h"
#include "job/IntroJob.h"

#include <functional>
#include <set>
#include <string>

// name, else the default intro name, or with " (2)", " (3)"... when taken already holds it
// (compared without regard to case, as some file systems do); the name given is added to taken.
// A batch of disc images names its intros the same way.
std::string TakeName(const std::string& name, std::set<std::string>& taken);

// What the series is waiting for, as the front end is told when a wait begins.
enum class TSeriesWait {
    FirstDisc, // the series starts: a disc may be in already
    DiscOut,   // the disc was ejected: until the drive is empty
    TakeOut,   // the tray did not open: the user must take the disc out
    NextDisc,  // the drive is empty: until the next disc is in and readable
};

struct TDiscSeriesHooks {
    // Hands the front end's pending messages on (the window's events); run between the short
    // slices of every wait. May be empty.
    std::function<void()> pump;
    // True once the user asked to end the series: a wait ends at once, and the series ends after
    // the job that runs.
    std::function<bool()> cancelled;
    // A wait begins. May be empty.
    std::function<void(TSeriesWait)> waiting;
    // Makes the intro of the disc in the drive under name (the disc's, without an extension) and
    // returns the job's files; a job that fails throws, one the user cancelled returns cancelled.
    std::function<TIntroFiles(const std::string& name)> runJob;
    // The disc's intro was made; its disc is ejected next.
    std::function<void(const std::string& name, const TIntroFiles& files)> made;
    // The disc's job failed, why says why; its disc is ejected next and the series goes on.
    std::function<void(const std::string& name, const std::string& why)> failed;
};

// How a series ended.
struct TSeriesCount {
    int made = 0;
    int failed = 0;
};

// Runs the series on drive until hooks.cancelled() answers true: while it waits (within a slice
// of CdWaitSlice), or after a job, made or cancelled. A cancelled job ends the series without a
// count or an eject.
TSeriesCount RunDiscSeriesCore(DWORD drive, const TDiscSeriesHooks& hooks);
