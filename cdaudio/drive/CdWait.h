#pragma once
// How a call that must wait for a drive's thread waits: in short slices, running the calling
// thread's wait behaviour between them, so that the window stays painted and answers while a
// drive spins up, reads or hangs, and a cancel ends the wait at once.
//
// The behaviour belongs to the thread that makes the CD calls:
// - its base, set once by the front end when the CD layer starts for that thread (the window:
//   turn its event loop; the command line: check its interrupt flag) or by a worker thread for
//   itself;
// - the cancels a job, a dialog or a preview puts on top for its scope (CdScopedWaitHook).
// Between two slices the base runs first, then every cancel on top; the wait ends when any of
// them answers false, the call then fails at once and the drive's thread finishes its request on
// its own later. A thread that set nothing waits without giving up: a front end always sets its
// base (StartCdAudio).

#include <chrono>
#include <functional>

using CdWaitHook = std::function<bool()>;

// Puts hook in place as the calling thread's base wait behaviour (an empty one: none) and returns
// the one it replaces.
CdWaitHook SetCdWaitHook(CdWaitHook hook);

// Runs the calling thread's base behaviour and the cancels on top; true when the wait may go on.
bool CdWaitGoesOn();

// How long one slice of a wait lasts.
inline constexpr std::chrono::milliseconds CdWaitSlice{20};

// A cancel on top of the calling thread's wait behaviour for a scope: while it lives, a wait of
// this thread also ends when hook answers false. Scopes nest; each is removed when it ends.
class CdScopedWaitHook {
  public:
    explicit CdScopedWaitHook(CdWaitHook hook);
    ~CdScopedWaitHook();
    CdScopedWaitHook(const CdScopedWaitHook&) = delete;
    CdScopedWaitHook& operator=(const CdScopedWaitHook&) = delete;
};
