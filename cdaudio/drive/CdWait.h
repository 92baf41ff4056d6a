#pragma once
// How a call that must wait for a drive's thread waits: in short slices, calling the wait hook
// between them, so the window stays painted and its Cancel button answers while a drive spins up,
// reads or hangs. The hook answers false when the wait should end (the job was cancelled); the
// call then fails at once and the drive's thread finishes its request on its own later.
//
// The hook is set from the thread that makes the CD calls (the window's or the command line's)
// and called only from there.

#include <chrono>
#include <functional>

using CdWaitHook = std::function<bool()>;

// Puts hook in place (an empty one: wait without a hook, never giving up) and returns the one
// it replaces.
CdWaitHook SetCdWaitHook(CdWaitHook hook);

// Calls the hook; true when the wait may go on (always, without a hook).
bool CdWaitGoesOn();

// How long one slice of a wait lasts.
inline constexpr std::chrono::milliseconds CdWaitSlice{20};

// Puts a hook in place for a scope and the earlier one back after it.
class CdScopedWaitHook {
  public:
    explicit CdScopedWaitHook(CdWaitHook hook) : previous_(SetCdWaitHook(std::move(hook))) {}
    ~CdScopedWaitHook() { SetCdWaitHook(std::move(previous_)); }
    CdScopedWaitHook(const CdScopedWaitHook&) = delete;
    CdScopedWaitHook& operator=(const CdScopedWaitHook&) = delete;

  private:
    CdWaitHook previous_;
};
