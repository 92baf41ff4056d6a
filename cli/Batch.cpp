/*
 * Runs a batch of intros as child processes of this program, in two passes over the images. The
 * first pass runs one job per image that prints the disc's own name (--disc-name). The second,
 * with names made unique, runs one job per disc that makes the intro, unless a state record shows
 * the same files were made before with the same options. RunEach starts the jobs a few at a time,
 * polls them and hands each ended one to a callback that fills the disc's TDisc row; at the end a
 * CSV summary replaces the previous one and the exit status tells whether any disc failed or the
 * batch was interrupted.
 */
#include "cli/Batch.h"

#include "cli/TerminalProgress.h"
#include "job/DiscSeries.h"
#include "job/IntroChoices.h"
#include "job/IntroJob.h"
#include "platform/Classes.h"
#include "platform/ProgramRun.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "platform/Translate.h"
#include "tags/IntroName.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Status 0 when every disc was made or skipped, 1 when any failed; an interrupt returns its own
// status instead.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;

// The summary's file in the folder, and its first line, by which a later batch knows it may
// replace it.
constexpr const char* SummaryName = "batch-summary.csv";
constexpr const char* SummaryHeader = "image,status,intro,seconds,reason";
// Where a batch records what it made, one file per intro, for the next batch to skip.
constexpr const char* StateFolder = ".vozodaz-batch";

// The extension is lowered first, so "DISC.CUE" and "disc.Nrg" count as images.
bool IsImageName(const fs::path& path) {
    const std::string ext = LowerCase(path.extension().string());
    return ext == ".cue" || ext == ".toc" || ext == ".nrg";
}

// The command line of each disc's job: the batch's own, less --batch and --jobs.
std::vector<std::string> JobArgs(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    // The separate form drops the option and the value after it ("--batch list.txt" loses both
    // words); the joined form ("--jobs=4") is one word.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--batch" || arg == "--jobs") {
            ++i;
            continue;
        }
        if (arg.starts_with("--batch=") || arg.starts_with("--jobs="))
            continue;
        kept.push_back(arg);
    }
    return kept;
}

// What a job said last about why it failed: its last message that is no warning.
std::string FailureOf(const std::string& errors, int status) {
    // Only the last qualifying line wins: for "vozodaz-cli: warning: slow" then "vozodaz-cli:
    // cannot read x", the reason is "cannot read x".
    std::istringstream lines(errors);
    std::string reason;
    for (std::string line; std::getline(lines, line);) {
        const std::string prefix = "vozodaz-cli: ";
        if (line.starts_with(prefix) && !line.starts_with(prefix + "warning:"))
            reason = line.substr(prefix.size());
    }
    if (!reason.empty())
        return reason;
    // A job that said nothing usable is described by its exit status alone.
    return FormatText(Translate("vozodaz-cli", "the job ended with status %1"),
                      {std::to_string(status)});
}

// Empty lines are dropped, so a trailing blank line never becomes a job's last answer.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// "12345:1700000000123456789": a file's size and modification time, as a record compares them;
// empty when it is not there.
std::string Stamp(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        return {};
    const auto time = fs::last_write_time(path, error);
    if (error)
        return {};
    return std::to_string(size) + ":" + std::to_string(time.time_since_epoch().count());
}

// One disc of the batch and how it went.
struct TDisc {
    std::string image;
    std::string name;
    std::string status; // done, failed or skipped
    std::string intro;
    double seconds = 0;
    std::string reason;
};

// The options a record keeps: a job's command line less what names the disc and its intro and
// what changes nothing in the files (--batch, --jobs, --image, --name, --quiet, --skip-made), so
// that a batch and the jobs it runs, or the same jobs run by hand, agree.
std::string RecordOptions(const std::vector<std::string>& args) {
    // Each kept argument is followed by the separator byte, so the text of ["a", "b"] differs from
    // that of ["a b"].
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool skip = false;
        // For the separate form the value after the option is skipped too; "--name=x" is one word
        // and only it is skipped.
        for (const char* option : {"--batch", "--jobs", "--image", "--name"}) {
            if (arg == option) {
                ++i;
                skip = true;
            } else if (arg.starts_with(std::string(option) + "=")) {
                skip = true;
            }
        }
        if (skip || arg == "--quiet" || arg == "-q" || arg == "--skip-made")
            continue;
        text += arg + '\x1f';
    }
    return text;
}

// For folder "/out" and name "Disc", "/out/.vozodaz-batch/Disc.state".
fs::path RecordPath(const std::string& folder, const std::string& name) {
    return fs::path(folder) / StateFolder / (name + ".state");
}

std::string RecordText(const TBatchRecord& record) {
    std::string text = "image=" + record.image + "\nimage-stamp=" + record.imageStamp +
                       "\noptions=" + record.options + "\n";
    // The stamp comes before the path, since a stamp has no '=' while a path may.
    for (const auto& [path, stamp] : record.files)
        text += "file=" + stamp + "=" + path + "\n";
    return text;
}

} // namespace

std::optional<TBatchRecord> ReadBatchRecord(const std::string& text) {
    TBatchRecord record;
    std::istringstream in(text);
    // Bits 1, 2 and 4 mark image, image-stamp and options; all three must appear (seen == 7), and
    // a repeated key keeps its last value.
    int seen = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        // Any line without '=', an empty one included, makes the whole text no record.
        if (eq == std::string::npos)
            return std::nullopt;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "image") {
            record.image = value;
            seen |= 1;
        } else if (key == "image-stamp") {
            record.imageStamp = value;
            seen |= 2;
        } else if (key == "options") {
            record.options = value;
            seen |= 4;
        } else if (key == "file") {
            // Split at the first '=': "12:34=/a=b.wav" gives stamp "12:34" and path "/a=b.wav".
            const size_t at = value.find('=');
            if (at == std::string::npos)
                return std::nullopt;
            record.files.emplace_back(value.substr(at + 1), value.substr(0, at));
        } else {
            return std::nullopt;
        }
    }
    // A record with no files has no intro to return, so it is refused.
    if (seen != 7 || record.files.empty())
        return std::nullopt;
    return record;
}

namespace {

// Writes text into path through a temporary file of folder renamed over it.
void ReplaceFile(const std::string& folder, const std::string& path, const std::string& text) {
    // The temporary file lives in the target's folder and is committed over the path only after
    // the stream is closed by the inner scope and the file is synced.
    TTempFile file(folder, IntroTempTag, ".txt");
    {
        TFileStream out(file.Path(), fmCreate);
        out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    }
    file.Sync();
    file.Link();
    file.CommitTo(path);
}

std::string CsvField(const std::string& text) {
    // Fields with a comma, quote or line break are quoted and inner quotes doubled: a"b,c becomes
    // "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// Runs the command args(i) of every index below count, at most jobs at a time, and hands each
// ended run to ended. A cancel (stop() true) stops the running ones and waits for them to end;
// the ones not yet started are left. False after a cancel.
bool RunEach(const std::string& self, size_t count, size_t jobs,
             const std::function<std::optional<std::vector<std::string>>(size_t)>& args,
             const std::function<void(size_t, TProgramRun*, int, const std::string&)>& ended,
             const std::function<bool()>& stop) {
    std::vector<std::pair<size_t, std::unique_ptr<TProgramRun>>> running;
    size_t next = 0;
    bool stopped = false;
    // The loop ends only when nothing is running and, unless cancelled, every index has been
    // tried.
    while (running.size() > 0 || (next < count && !stopped)) {
        if (!stopped && stop()) {
            stopped = true;
            for (auto& [i, run] : running)
                run->Stop();
        }
        while (!stopped && running.size() < jobs && next < count) {
            const size_t i = next++;
            const std::optional<std::vector<std::string>> command = args(i);
            // An index with no command gets no ended call; the caller's own state for it stays as
            // it is.
            if (!command)
                continue;
            try {
                running.emplace_back(i, std::make_unique<TProgramRun>(self, *command));
            } catch (const Exception& e) {
                // A process that could not be started is reported at once with no run and status
                // -1.
                ended(i, nullptr, -1, e.Message());
            }
        }
        std::vector<TProgramRun*> runs;
        for (auto& [i, run] : running)
            runs.push_back(run.get());
        // The 200 ms limit bounds how long a cancel waits before stop() is checked again.
        TProgramRun::WaitAny(runs, 200);
        for (auto it = running.begin(); it != running.end();) {
            // Erasing while iterating goes through the iterator erase returns; runs still going
            // stay for the next round.
            if (const std::optional<int> status = it->second->Ended()) {
                ended(it->first, it->second.get(), *status, {});
                it = running.erase(it);
            } else {
                ++it;
            }
        }
    }
    return !stopped;
}

} // namespace

std::vector<std::string> MadeBefore(const std::string& folder, const std::string& name,
                                    const std::string& image,
                                    const std::vector<std::string>& args) {
    // No record file means nothing made before.
    std::ifstream in(RecordPath(folder, name), std::ios::binary);
    if (!in)
        return {};
    const std::optional<TBatchRecord> before =
        ReadBatchRecord({std::istreambuf_iterator<char>(in), {}});
    // An image that cannot be stamped gives an empty stamp; the empty check keeps that from
    // matching a record written with an empty stamp too.
    if (!before || before->image != image || before->imageStamp != Stamp(image) ||
        before->imageStamp.empty() || before->options != RecordOptions(args))
        return {};
    std::vector<std::string> files;
    for (const auto& [path, stamp] : before->files) {
        // One changed or missing file makes the whole disc count as not made, so it is made again.
        if (stamp.empty() || Stamp(path) != stamp)
            return {};
        files.push_back(path);
    }
    // The files come back in record order, so back() is the intro.
    return files;
}

void RecordMade(const std::string& folder, const std::string& name, const std::string& image,
                const std::vector<std::string>& args, const std::vector<std::string>& files) {
    TBatchRecord record{image, Stamp(image), RecordOptions(args), {}};
    for (const std::string& path : files)
        record.files.emplace_back(path, Stamp(path));
    // The state folder is created before ReplaceFile puts its temporary file under folder.
    fs::create_directories(fs::path(folder) / StateFolder);
    ReplaceFile(folder, RecordPath(folder, name).string(), RecordText(record));
}

std::vector<std::string> BatchImages(const std::string& listOrFolder) {
    std::vector<std::string> images;
    std::error_code error;
    // With the error_code overload a missing path is simply not a folder and is then tried as a
    // list file.
    if (fs::is_directory(listOrFolder, error)) {
        for (const auto& entry : fs::directory_iterator(listOrFolder, error))
            if (entry.is_regular_file() && IsImageName(entry.path()))
                images.push_back(fs::absolute(entry.path()).lexically_normal().string());
        if (error)
            throw Exception(FormatText(Translate("vozodaz-cli", "cannot read the folder %1: %2"),
                                       {listOrFolder, error.message()}));
        // Directory order is unspecified, so names are sorted to give a stable batch order.
        std::sort(images.begin(), images.end());
        return images;
    }
    std::ifstream in(listOrFolder);
    if (!in)
        throw Exception(FormatText(Translate("vozodaz-cli", "cannot read the list %1: %2"),
                                   {listOrFolder, SysErrorMessage(errno)}));
    const fs::path base = fs::absolute(listOrFolder).parent_path();
    for (std::string line; std::getline(in, line);) {
        // Lines from a CRLF file lose their '\r'.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Leading blanks only decide whether a line is blank or a comment; a path line is kept as
        // written.
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const fs::path path(line);
        // A relative line "cd/a.cue" in /lists/x.txt becomes /lists/cd/a.cue, whatever the current
        // folder.
        images.push_back((path.is_absolute() ? path : base / path).lexically_normal().string());
    }
    return images;
}

std::vector<std::string> BatchNames(const std::vector<std::string>& discNames,
                                    const std::vector<std::string>& images) {
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (size_t i = 0; i < images.size(); ++i) {
        // A missing or empty disc name falls back to the image's file name without extension.
        std::string name = i < discNames.size() ? discNames[i] : std::string();
        if (name.empty())
            name = DiscBaseName("", fs::path(images[i]).stem().string());
        names.push_back(TakeName(name, taken));
    }
    return names;
}

int RunBatch(const TCliOptions& options, const std::vector<std::string>& args,
             const std::string& self) {
    const auto say = [&](const std::string& text) {
        if (!options.quiet)
            std::fprintf(stderr, "%s\n", text.c_str());
    };
    std::vector<TDisc> discs;
    for (const std::string& image : BatchImages(options.batch))
        discs.push_back({image, {}, "failed", {}, 0, {}});
    // The folder is made absolute so that jobs, records and summary agree on the same paths.
    const std::string folder = fs::absolute(options.folder).lexically_normal().string();
    std::error_code error;
    fs::create_directories(folder, error);
    if (!DirectoryExists(folder))
        throw Exception(FormatText(Translate("vozodaz-cli", "cannot create the folder %1: %2"),
                                   {folder, error.message()}));
    // The summary replaces only a summary of an earlier batch.
    const std::string summaryPath = (fs::path(folder) / SummaryName).string();
    // The check comes before any job runs, so a batch that could not write its summary fails at
    // once.
    if (NameTaken(summaryPath)) {
        std::ifstream in(summaryPath);
        std::string first;
        std::getline(in, first);
        if (!IsPlainFile(summaryPath) || first != SummaryHeader)
            throw Exception(FormatText(
                Translate("vozodaz-cli", "%1 is not replaced: it is not a summary of a batch"),
                {summaryPath}));
    }
    TTerminalProgress::CatchInterrupt();
    // hardware_concurrency may return 0, hence at least one job at a time.
    const size_t jobs = options.jobs > 0 ? static_cast<size_t>(options.jobs)
                                         : std::max<size_t>(1, std::thread::hardware_concurrency());
    const auto interrupted = [] { return TTerminalProgress::Interrupted(); };

    // The discs' own names first: a job of this program that reads the image and says.
    std::vector<std::string> discNames(discs.size());
    std::vector<bool> named(discs.size(), false);
    RunEach(
        self, discs.size(), jobs,
        [&](size_t i) -> std::optional<std::vector<std::string>> {
            return std::vector<std::string>{"--image", discs[i].image, "--disc-name"};
        },
        [&](size_t i, TProgramRun* run, int status, const std::string& why) {
            // A disc whose name job failed keeps named false and its reason; the second pass then
            // skips it and it stays failed.
            if (run == nullptr || status != 0) {
                discs[i].reason = run == nullptr ? why : FailureOf(run->Errors(), status);
                return;
            }
            const std::vector<std::string> lines = Lines(run->Output());
            // The job's last non-empty output line is taken as the name; no output gives an empty
            // name, which BatchNames replaces by the image's name.
            discNames[i] = lines.empty() ? std::string() : lines.back();
            named[i] = true;
        },
        interrupted);
    const std::vector<std::string> names = BatchNames(discNames, [&] {
        std::vector<std::string> images;
        for (const TDisc& disc : discs)
            images.push_back(disc.image);
        return images;
    }());
    // Names are made for every disc before any intro job starts, so duplicates are numbered in
    // image order.
    const std::vector<std::string> jobArgs = JobArgs(args);
    std::vector<std::chrono::steady_clock::time_point> started(discs.size());
    RunEach(
        self, discs.size(), jobs,
        [&](size_t i) -> std::optional<std::vector<std::string>> {
            TDisc& disc = discs[i];
            // The name is set even for unnamed discs so that the summary and any later use see it.
            disc.name = names[i];
            if (!named[i])
                return std::nullopt;
            // The batch's own args are passed: RecordOptions drops --batch, --jobs, --image,
            // --name, --quiet and --skip-made, so they match what the job itself records.
            if (const auto made = MadeBefore(folder, disc.name, disc.image, args); !made.empty()) {
                disc.status = "skipped";
                disc.intro = made.back();
                say(FormatText(Translate("vozodaz-cli", "skipped %1: made before"), {disc.intro}));
                return std::nullopt;
            }
            // Set only for jobs that start; a skipped disc keeps 0 seconds.
            started[i] = std::chrono::steady_clock::now();
            // The job keeps its own record, as the same job run by hand does.
            std::vector<std::string> command = jobArgs;
            command.insert(command.end(),
                           {"--image", disc.image, "--name", disc.name, "--quiet", "--skip-made"});
            return command;
        },
        [&](size_t i, TProgramRun* run, int status, const std::string& why) {
            TDisc& disc = discs[i];
            disc.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started[i])
                    .count();
            const std::vector<std::string> made =
                run == nullptr ? std::vector<std::string>() : Lines(run->Output());
            // A job that exits with 0 but prints no file is counted as failed too.
            if (run == nullptr || status != 0 || made.empty()) {
                disc.reason = run == nullptr ? why : FailureOf(run->Errors(), status);
                say(FormatText(Translate("vozodaz-cli", "failed %1: %2"),
                               {disc.image, disc.reason}));
                return;
            }
            disc.status = "done";
            // The job prints the files it made with the intro last, as the records keep them.
            disc.intro = made.back();
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f", disc.seconds);
            say(FormatText(Translate("vozodaz-cli", "made %1 (%2 s)"), {disc.intro, seconds}));
        },
        interrupted);

    // The summary, whatever happened.
    int made = 0;
    int skipped = 0;
    int failed = 0;
    std::string csv = std::string(SummaryHeader) + "\n";
    for (TDisc& disc : discs) {
        // Discs never run because of a cancel end here with an empty reason.
        if (disc.status == "failed" && disc.reason.empty())
            disc.reason = Translate("vozodaz-cli", "cancelled");
        (disc.status == "done" ? made : disc.status == "skipped" ? skipped : failed)++;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f", disc.seconds);
        csv += CsvField(disc.image) + "," + disc.status + "," + CsvField(disc.intro) + "," +
               seconds + "," + CsvField(disc.reason) + "\n";
    }
    // The summary is written even after a cancel, through a temporary file so that a half-written
    // summary never replaces the old one.
    ReplaceFile(folder, summaryPath, csv);
    // This line and the failure list are printed even with --quiet.
    std::fprintf(stderr, "vozodaz-cli: %s\n",
                 FormatText(Translate("vozodaz-cli",
                                      "batch of %1 discs: %2 made, %3 skipped, %4 failed (%5)"),
                            {std::to_string(discs.size()), std::to_string(made),
                             std::to_string(skipped), std::to_string(failed), summaryPath})
                     .c_str());
    for (const TDisc& disc : discs)
        if (disc.status == "failed")
            std::fprintf(
                stderr, "vozodaz-cli: %s\n",
                FormatText(Translate("vozodaz-cli", "failed %1: %2"), {disc.image, disc.reason})
                    .c_str());
    // An interrupted batch exits as 128 plus the signal number, as shells report a process killed
    // by a signal.
    if (TTerminalProgress::Interrupted())
        return 128 + TTerminalProgress::InterruptSignal();
    return failed > 0 ? ExitFailed : ExitOk;
}
