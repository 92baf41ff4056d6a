#include "cli/DiscSeries.h"

#include "cli/TerminalProgress.h"
#include "encoder/LameCoder.h"
#include "job/DiscSeries.h"
#include "platform/Messages.h"
#include "platform/ScopeGuard.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <cstdio>
#include <unistd.h>

namespace {

void Say(bool quiet, const std::string& text) {
    if (!quiet)
        std::fprintf(stderr, "vozodaz-cli: %s\n", text.c_str());
}

} // namespace

int RunDiscSeries(TIntroRequest request, DWORD drive, bool quiet) {
    TDiscSeriesHooks hooks;
    hooks.cancelled = [] { return TTerminalProgress::Interrupted(); };
    hooks.waiting = [quiet](TSeriesWait wait) {
        if (wait == TSeriesWait::FirstDisc)
            Say(quiet, Translate("vozodaz-cli", "waiting for a disc (Ctrl-C ends the series)"));
        else if (wait == TSeriesWait::TakeOut)
            Say(quiet, Translate("vozodaz-cli", "the tray did not open: take the disc out"));
        else if (wait == TSeriesWait::NextDisc)
            Say(quiet, Translate("vozodaz-cli", "waiting for the next disc"));
    };
    hooks.runJob = [&](const std::string& name) {
        // With its extension: a dot in a title is no extension to replace.
        request.workName = name + ".mp3";
        TTerminalProgress progress(stderr, ::isatty(STDERR_FILENO) != 0, quiet);
        const TMessagePump previousPump =
            SetMessagePump([&progress] { progress.ProcessMessages(); });
        TLameCoder lame;
        lame.SetOnProgress([&progress](TLameCoder* sender, uint16_t percent) {
            IntroLameProgress(*sender, progress, percent);
        });
        const TScopeExit restore([&] {
            progress.Finish();
            SetMessagePump(previousPump);
        });
        return RunIntroJobCore(request, progress, lame);
    };
    hooks.made = [](const std::string&, const TIntroFiles& files) {
        for (const std::string& path : files.shared)
            std::printf("%s\n", path.c_str());
        std::printf("%s\n", files.mp3Path.c_str());
        std::fflush(stdout);
    };
    hooks.failed = [](const std::string& name, const std::string& why) {
        std::fprintf(stderr, "vozodaz-cli: %s\n",
                     FormatText(Translate("vozodaz-cli", "the disc \"%1\" failed: %2"), {name, why})
                         .c_str());
    };
    const TSeriesCount count = RunDiscSeriesCore(drive, hooks);
    std::fprintf(stderr, "vozodaz-cli: %s\n",
                 FormatText(Translate("vozodaz-cli", "series ended: %1 made, %2 failed"),
                            {std::to_string(count.made), std::to_string(count.failed)})
                     .c_str());
    return 128 + TTerminalProgress::InterruptSignal();
}
