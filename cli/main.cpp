// vozodaz-cli: the intro job without a window, for scripts, servers and terminals.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdSession.h"
#include "cli/Batch.h"
#include "cli/CliLanguage.h"
#include "cli/CliOptions.h"
#include "cli/DiscSeries.h"
#include "cli/TerminalProgress.h"
#include "encoder/LameCoder.h"
#include "job/IntroFile.h"
#include "job/IntroJob.h"
#include "platform/Messages.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "platform/Translate.h"
#include "tags/IntroName.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
// A cancel exits with 128 + the signal's number, as a shell reports a process the signal ended.
constexpr int ExitSignalBase = 128;

int Fail(const std::string& message) {
    std::fprintf(stderr, "vozodaz-cli: %s\n", message.c_str());
    return ExitFailed;
}

// Says what a cancel (Ctrl-C, SIGTERM, SIGHUP) left, unless quiet, and gives the exit status.
int Cancelled(const std::string& message, bool quiet) {
    if (!quiet)
        std::fprintf(stderr, "vozodaz-cli: %s\n", message.c_str());
    const int signal = TTerminalProgress::InterruptSignal();
    return ExitSignalBase + (signal != 0 ? signal : SIGINT);
}

// How long --list-drives waits in all for the drives to answer. A working drive answers its
// status request at once; one that has not answered by then (it hangs, or reads the disc just put
// in) is listed as not ready, with the reason that it has not answered yet.
constexpr std::chrono::milliseconds ListingWait{1000};

// Prints a line for every drive: its number, description, and state with the reason it gives no
// disc to read, separated by tabs.
int ListDrives(const std::vector<std::string>& drives, bool quiet) {
    if (drives.empty())
        std::fprintf(stderr, "vozodaz-cli: %s\n",
                     Translate("vozodaz-cli", "no CD drive or disc image found").c_str());
    const auto deadline = std::chrono::steady_clock::now() + ListingWait;
    const CdScopedWaitHook bounded(
        [deadline] { return std::chrono::steady_clock::now() < deadline; });
    for (size_t i = 0; i < drives.size(); ++i) {
        CdSettleDrive(static_cast<DWORD>(i));
        if (TTerminalProgress::Interrupted())
            return Cancelled(Translate("vozodaz-cli", "cancelled"), quiet);
        const CdDriveStatus status = CdGetDriveStatus(static_cast<DWORD>(i));
        std::printf("%zu\t%s\t%s%s%s\n", i, drives[i].c_str(), CdStateName(status.state).c_str(),
                    status.reason.empty() ? "" : ": ", status.reason.c_str());
    }
    return ExitOk;
}

// Images named on the command line are listed after every other drive.
void AddImages(const std::vector<std::string>& images) {
    if (images.empty())
        return;
    std::string list;
    if (const char* existing = std::getenv("VOZODAZ_DISC_IMAGES"))
        list = existing;
    for (const std::string& image : images) {
        if (!list.empty())
            list += ':';
        list += std::filesystem::absolute(image).string();
    }
    ::setenv("VOZODAZ_DISC_IMAGES", list.c_str(), 1);
}

// Starts and stops the CD layer around the program's work.
class TAudioSession {
  public:
    // A wait for a drive ends at once when the user presses Ctrl-C.
    TAudioSession() : ok_(StartCdAudio([] { return !TTerminalProgress::Interrupted(); })) {}
    ~TAudioSession() { StopCdAudio(); }
    TAudioSession(const TAudioSession&) = delete;
    TAudioSession& operator=(const TAudioSession&) = delete;
    bool Ok() const { return ok_; }

  private:
    bool ok_;
};

// Why a folder could not be made: a file standing where a folder of the path must be, or the
// system's reason.
std::string WhyNoFolder(const std::filesystem::path& folder, const std::error_code& error) {
    for (std::filesystem::path p = folder; !p.empty() && p != p.root_path(); p = p.parent_path()) {
        std::error_code ignored;
        const auto status = std::filesystem::status(p, ignored);
        if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
            return "the file " + p.string() + " is in the way";
    }
    return error ? error.message() : "it is not a folder";
}

// The folder given as an absolute path, made when missing; empty, with why, when it cannot be.
std::string MadeFolder(const std::string& given, std::string& why) {
    const std::string folder = std::filesystem::absolute(given).lexically_normal();
    if (DirectoryExists(folder))
        return folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && DirectoryExists(folder))
        return folder;
    why = FormatText(Translate("vozodaz-cli", "cannot create the folder %1: %2"),
                     {folder, WhyNoFolder(folder, error)});
    return {};
}

// The job the options ask for, on drive, in folder.
TIntroRequest RequestOf(const TCliOptions& options, DWORD drive, const std::string& folder) {
    TIntroRequest request;
    request.drive = drive;
    request.offsetSeconds = options.offset;
    request.lengthSeconds = options.length;
    request.workFolder = folder;
    request.workName = options.name;
    request.compression = options.compression;
    static_cast<TIntroExtras&>(request) = options;
    request.trackPlan = options.trackPlan;
    return request;
}

int Run(const TCliOptions& options, const std::vector<std::string>& args) {
    // A disc this very command made before, every file as it left them, is not made again.
    const std::string recordFolder =
        std::filesystem::absolute(options.folder).lexically_normal().string();
    const std::string recordImage =
        options.skipMade
            ? std::filesystem::absolute(options.images.back()).lexically_normal().string()
            : std::string();
    if (options.skipMade) {
        const std::vector<std::string> made =
            MadeBefore(recordFolder, options.name, recordImage, args);
        if (!made.empty()) {
            for (const std::string& path : made)
                std::printf("%s\n", path.c_str());
            if (!options.quiet)
                std::fprintf(
                    stderr, "vozodaz-cli: %s\n",
                    FormatText(Translate("vozodaz-cli", "skipped %1: made before"), {made.back()})
                        .c_str());
            return ExitOk;
        }
    }
    for (const std::string& image : options.images)
        if (image.find(':') != std::string::npos)
            return Fail(FormatText(
                Translate("vozodaz-cli", "the image path '%1' must not contain ':'"), {image}));
    AddImages(options.images);
    CdReadImagesThroughParanoia(options.paranoia);
    // From the first call into the CD layer on, a signal asks for a cancel: every wait for a
    // drive then ends at once, and the program says what it left and ends with 128 + the signal.
    TTerminalProgress::CatchInterrupt();
    TAudioSession audio;
    if (!audio.Ok())
        return Fail(Translate("vozodaz-cli", "the audio system cannot be started"));
    const std::vector<std::string> drives = CdDriveDescriptions();

    if (options.listDrives)
        return ListDrives(drives, options.quiet);
    if (drives.empty())
        return Fail(Translate("vozodaz-cli", "no CD drive found (give a disc image with --image)"));

    int32_t drive = options.drive;
    if (!options.images.empty() && !options.driveGiven)
        drive = static_cast<int32_t>(drives.size()) - 1;
    if (drive >= static_cast<int32_t>(drives.size()))
        return Fail(FormatText(
            Translate("vozodaz-cli", "there is no drive %1 (%2 found; see --list-drives)"),
            {std::to_string(drive), std::to_string(drives.size())}));
    const DWORD driveNumber = static_cast<DWORD>(drive);
    // As long as the drive takes to answer (one that hangs may come back), or until a cancel.
    CdSettleDrive(driveNumber);
    if (TTerminalProgress::Interrupted())
        return Cancelled(Translate("vozodaz-cli", "cancelled; nothing was written"), options.quiet);
    if (options.eachDisc) {
        std::string why;
        const std::string folder = MadeFolder(options.folder, why);
        if (folder.empty())
            return Fail(why);
        return RunDiscSeries(RequestOf(options, driveNumber, folder), driveNumber, options.quiet);
    }
    if (!BASS_CD_IsReady(driveNumber)) {
        const CdDriveStatus status = CdGetDriveStatus(driveNumber);
        return Fail(FormatText(Translate("vozodaz-cli", "no disc is ready in drive %1 (%2)"),
                               {std::to_string(drive), drives[static_cast<size_t>(drive)]}) +
                    (status.reason.empty() ? "" : ": " + status.reason));
    }

    // The name a batch gives the disc, and nothing else.
    if (options.discName) {
        const CdDiscText text = IntroDiscText(driveNumber);
        std::printf("%s\n", DiscBaseName(text.disc.performer, text.disc.title).c_str());
        return ExitOk;
    }

    std::string why;
    const std::string folder = MadeFolder(options.folder, why);
    if (folder.empty())
        return Fail(why);
    const TIntroRequest request = RequestOf(options, driveNumber, folder);

    TTerminalProgress progress(stderr, ::isatty(STDERR_FILENO) != 0, options.quiet);
    const TMessagePump previousPump = SetMessagePump([&progress] { progress.ProcessMessages(); });
    TLameCoder lame;
    lame.SetOnProgress([&progress](TLameCoder* sender, uint16_t percent) {
        IntroLameProgress(*sender, progress, percent);
    });
    TIntroFiles files;
    try {
        files = RunIntroJobCore(request, progress, lame);
    } catch (const std::exception& e) {
        progress.Finish();
        SetMessagePump(previousPump);
        return Fail(e.what());
    }
    progress.Finish();
    SetMessagePump(previousPump);
    // The job's own answer decides: a cancel that came once the intro was being put in place
    // did not stop it, and the user is told so rather than that nothing was written.
    if (files.cancelled)
        return Cancelled(
            FileExists(files.mp3Path)
                ? FormatText(
                      Translate("vozodaz-cli", "cancelled; nothing was written, %1 is as it was"),
                      {files.mp3Path})
                : Translate("vozodaz-cli", "cancelled; nothing was written"),
            options.quiet);
    // The intro is made. A cancel from here on (or one that came too late to stop the job) leaves
    // the tray closed: the wait for it would end at once, and a tray that never opened is no
    // failure of the drive's.
    const bool ejected = options.eject && !TTerminalProgress::Interrupted() && CdEject(driveNumber);
    // What was made beside the intro, a line each, then the intro: its line stays the last.
    const auto printMade = [&files] {
        for (const std::string& path : files.shared)
            std::printf("%s\n", path.c_str());
        std::printf("%s\n", files.mp3Path.c_str());
    };
    if (options.eject && !ejected && TTerminalProgress::Interrupted()) {
        printMade();
        return Cancelled(
            FormatText(
                Translate("vozodaz-cli", "cancelled; %1 was made, but the tray was not opened"),
                {files.mp3Path}),
            options.quiet);
    }
    if (TTerminalProgress::Interrupted() && !options.quiet)
        std::fprintf(
            stderr, "vozodaz-cli: %s\n",
            FormatText(Translate("vozodaz-cli", "the cancel came too late: %1 was already written"),
                       {files.mp3Path})
                .c_str());
    if (options.eject && !ejected && !options.quiet)
        std::fprintf(stderr, "vozodaz-cli: %s\n",
                     FormatText(Translate("vozodaz-cli", "the tray of drive %1 did not open"),
                                {std::to_string(drive)})
                         .c_str());
    if (options.skipMade) {
        std::vector<std::string> made = files.shared;
        made.push_back(files.mp3Path);
        try {
            RecordMade(recordFolder, options.name, recordImage, args, made);
        } catch (const std::exception& e) {
            if (!options.quiet)
                std::fprintf(
                    stderr, "vozodaz-cli: %s\n",
                    FormatText(Translate("vozodaz-cli", "warning: %1"), {e.what()}).c_str());
        }
    }
    printMade();
    return ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    TakeFileSizeLimitAsWriteError();
    SetCliLanguage(MessageLanguage());
    TCliOptions options;
    try {
        options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ECliUsage& e) {
        std::fprintf(stderr, "vozodaz-cli: %s\nTry 'vozodaz-cli --help'.\n", e.what());
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(CliUsage().c_str(), stdout);
        return ExitOk;
    }
    if (options.version) {
        std::printf("vozodaz-cli %s\n", VOZODAZ_VERSION);
        return ExitOk;
    }
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (!options.batch.empty())
            return RunBatch(options, args, ParamStr0());
        return Run(options, args);
    } catch (const std::exception& e) {
        return Fail(e.what());
    }
}
