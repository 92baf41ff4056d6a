#include "cli/DiscSeries.h"

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cli/Batch.h"
#include "cli/TerminalProgress.h"
#include "encoder/LameCoder.h"
#include "job/IntroFile.h"
#include "platform/Messages.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"
#include "tags/IntroName.h"

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

// How often the drive is asked whether a disc is in, or out.
constexpr auto PollInterval = std::chrono::milliseconds(250);

// Waits until the drive's readiness is ready (a disc in and readable) or not; false after a
// cancel.
bool WaitUntil(DWORD drive, bool ready) {
    while (!TTerminalProgress::Interrupted()) {
        if ((BASS_CD_IsReady(drive) != 0) == ready)
            return true;
        std::this_thread::sleep_for(PollInterval);
    }
    return false;
}

void Say(bool quiet, const std::string& text) {
    if (!quiet)
        std::fprintf(stderr, "vozodaz-cli: %s\n", text.c_str());
}

} // namespace

int RunDiscSeries(TIntroRequest request, DWORD drive, bool quiet) {
    std::set<std::string> taken;
    int made = 0;
    int failed = 0;
    Say(quiet, Translate("vozodaz-cli", "waiting for a disc (Ctrl-C ends the series)"));
    while (WaitUntil(drive, true) && CdSettleDrive(drive)) {
        // The disc's name, never one the series gave before.
        const CdDiscText text = IntroDiscText(drive);
        const std::string name =
            TakeName(DiscBaseName(text.disc.performer, text.disc.title), taken);
        // With its extension: a dot in a title is no extension to replace.
        request.workName = name + ".mp3";

        TTerminalProgress progress(stderr, ::isatty(STDERR_FILENO) != 0, quiet);
        const TMessagePump previousPump =
            SetMessagePump([&progress] { progress.ProcessMessages(); });
        TLameCoder lame;
        lame.SetOnProgress([&progress](TLameCoder* sender, uint16_t percent) {
            IntroLameProgress(*sender, progress, percent);
        });
        TIntroFiles files;
        std::string failure;
        try {
            files = RunIntroJobCore(request, progress, lame);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        progress.Finish();
        SetMessagePump(previousPump);
        if (files.cancelled || TTerminalProgress::Interrupted())
            break;
        if (failure.empty()) {
            ++made;
            for (const std::string& path : files.shared)
                std::printf("%s\n", path.c_str());
            std::printf("%s\n", files.mp3Path.c_str());
            std::fflush(stdout);
        } else {
            ++failed;
            std::fprintf(
                stderr, "vozodaz-cli: %s\n",
                FormatText(Translate("vozodaz-cli", "the disc \"%1\" failed: %2"), {name, failure})
                    .c_str());
        }
        // Out with it, made or failed, and on to the next.
        if (!CdEject(drive) && !TTerminalProgress::Interrupted())
            Say(quiet, Translate("vozodaz-cli", "the tray did not open: take the disc out"));
        if (!WaitUntil(drive, false))
            break;
        Say(quiet, Translate("vozodaz-cli", "waiting for the next disc"));
    }
    std::fprintf(stderr, "vozodaz-cli: %s\n",
                 FormatText(Translate("vozodaz-cli", "series ended: %1 made, %2 failed"),
                            {std::to_string(made), std::to_string(failed)})
                     .c_str());
    return 128 + TTerminalProgress::InterruptSignal();
}
