#include "job/DiscSeries.h"

#include "platform/SysUtils.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "job/IntroChoices.h"
#include "job/IntroFile.h"
#include "tags/IntroName.h"

#include <chrono>
#include <exception>
#include <thread>

namespace {

// How often the drive is asked whether a disc is in, or out.
constexpr auto PollInterval = std::chrono::milliseconds(250);

// Waits until the drive's readiness is ready (a disc in and readable) or not, pumping the front
// end's messages between short slices; false after a cancel.
bool WaitUntil(DWORD drive, bool ready, const TDiscSeriesHooks& hooks) {
    auto poll = std::chrono::steady_clock::now();
    while (!hooks.cancelled()) {
        if (std::chrono::steady_clock::now() >= poll) {
            if ((BASS_CD_IsReady(drive) != 0) == ready)
                return true;
            poll = std::chrono::steady_clock::now() + PollInterval;
        }
        if (hooks.pump)
            hooks.pump();
        std::this_thread::sleep_for(CdWaitSlice);
    }
    return false;
}

} // namespace

std::string TakeName(const std::string& name, std::set<std::string>& taken) {
    const std::string base = name.empty() ? std::string(DefaultWorkName) : name;
    std::string unique = base;
    for (int n = 2; taken.count(LowerCase(unique)) != 0; ++n)
        unique = base + " (" + std::to_string(n) + ")";
    taken.insert(LowerCase(unique));
    return unique;
}

TSeriesCount RunDiscSeriesCore(DWORD drive, const TDiscSeriesHooks& hooks) {
    const auto waiting = [&](TSeriesWait wait) {
        if (hooks.waiting)
            hooks.waiting(wait);
    };
    // A wait on the drive's thread (settling, the CD-TEXT) ends at a cancel too.
    const CdScopedWaitHook stop([&] { return !hooks.cancelled(); });
    std::set<std::string> taken;
    TSeriesCount count;
    waiting(TSeriesWait::FirstDisc);
    while (WaitUntil(drive, true, hooks) && CdSettleDrive(drive)) {
        // The disc's name, never one the series gave before.
        const CdDiscText text = IntroDiscText(drive);
        const std::string name =
            TakeName(DiscBaseName(text.disc.performer, text.disc.title), taken);
        TIntroFiles files;
        std::string failure;
        try {
            files = hooks.runJob(name);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (files.cancelled || hooks.cancelled())
            break;
        if (failure.empty()) {
            ++count.made;
            hooks.made(name, files);
        } else {
            ++count.failed;
            hooks.failed(name, failure);
        }
        // Out with it, made or failed, and on to the next.
        if (CdEject(drive))
            waiting(TSeriesWait::DiscOut);
        else if (!hooks.cancelled())
            waiting(TSeriesWait::TakeOut);
        if (!WaitUntil(drive, false, hooks))
            break;
        waiting(TSeriesWait::NextDisc);
    }
    return count;
}
