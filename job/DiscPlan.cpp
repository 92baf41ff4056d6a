#include "job/DiscPlan.h"

#include "job/IntroChoices.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Header = "vozodaz track plan 1";

// A decimal number of at most 12 digits, no sign, no leading zero but "0" itself.
std::optional<int64_t> Number(std::string_view text) {
    if (text.empty() || text.size() > 12 || (text.size() > 1 && text[0] == '0'))
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// The words of a line, split at single spaces; an empty word (two spaces, a space at either end)
// makes the line unusable.
std::optional<std::vector<std::string_view>> Words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t from = 0;
    for (;;) {
        const size_t space = line.find(' ', from);
        const std::string_view word = line.substr(from, space - from);
        if (word.empty())
            return std::nullopt;
        words.push_back(word);
        if (space == std::string_view::npos)
            return words;
        from = space + 1;
    }
}

} // namespace

bool PlanChangesNothing(const TDiscPlan& plan) {
    for (const TTrackChoice& choice : plan)
        if (!choice.included || choice.startFrame || choice.frames)
            return false;
    return true;
}

std::string DiscPlanToc(const CdDiscLayout& layout) {
    std::string toc = std::to_string(layout.firstTrack);
    for (const CdLayoutTrack& track : layout.tracks) {
        toc += ' ';
        toc += std::to_string(track.firstSector);
        toc += track.audio ? 'a' : 'd';
    }
    toc += ' ';
    toc += std::to_string(layout.leadOut);
    return toc;
}

std::string DiscPlanFileName(const CdDiscLayout& layout) {
    // FNV-1a, 64 bits: a name, not a proof; the file holds the whole TOC line, which must match.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : DiscPlanToc(layout)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("tracks-") + hex + ".plan";
}

std::string DiscPlanFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/vozodaz";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return {};
    return std::string(home) + "/.local/share/vozodaz";
}

std::string FormatDiscPlan(const TDiscPlan& plan, const std::string& toc) {
    std::string text = std::string(Header) + "\ntoc " + toc + "\n";
    for (size_t i = 0; i < plan.size(); ++i) {
        const TTrackChoice& choice = plan[i];
        text += "track " + std::to_string(i + 1) + (choice.included ? " on" : " off");
        if (choice.startFrame)
            text += " start " + std::to_string(*choice.startFrame);
        if (choice.frames)
            text += " frames " + std::to_string(*choice.frames);
        text += "\n";
    }
    return text;
}

std::optional<TDiscPlan> ParseDiscPlan(std::string_view text, const std::string& toc,
                                       size_t trackCount) {
    if (text.size() > MaxDiscPlanBytes || text.empty() || text.back() != '\n')
        return std::nullopt;
    std::vector<std::string_view> lines;
    for (size_t from = 0; from < text.size();) {
        const size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (lines.size() != trackCount + 2 || lines[0] != Header || lines[1] != "toc " + toc)
        return std::nullopt;
    TDiscPlan plan(trackCount);
    for (size_t i = 0; i < trackCount; ++i) {
        const auto words = Words(lines[i + 2]);
        if (!words || words->size() < 3 || (*words)[0] != "track" ||
            Number((*words)[1]) != static_cast<int64_t>(i + 1))
            return std::nullopt;
        TTrackChoice& choice = plan[i];
        if ((*words)[2] == "on")
            choice.included = true;
        else if ((*words)[2] == "off")
            choice.included = false;
        else
            return std::nullopt;
        size_t at = 3;
        // "KEY VALUE" at the current word, the value in [least, most].
        auto value = [&](int64_t least, int64_t most) -> std::optional<int64_t> {
            if (at + 1 >= words->size())
                return std::nullopt;
            const auto number = Number((*words)[at + 1]);
            at += 2;
            if (!number || *number < least || *number > most)
                return std::nullopt;
            return number;
        };
        if (at < words->size() && (*words)[at] == "start") {
            choice.startFrame = value(0, MaxPlanStartFrames);
            if (!choice.startFrame)
                return std::nullopt;
        }
        if (at < words->size() && (*words)[at] == "frames") {
            choice.frames = value(1, int64_t{MaxSeconds} * 44100);
            if (!choice.frames)
                return std::nullopt;
        }
        if (at != words->size())
            return std::nullopt;
    }
    return plan;
}

std::optional<TDiscPlan> LoadDiscPlan(const std::string& folder, const CdDiscLayout& layout) {
    if (folder.empty())
        return std::nullopt;
    const std::string path = IncludeTrailingPathDelimiter(folder) + DiscPlanFileName(layout);
    if (!FileExists(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    char block[4096];
    while (in && text.size() <= MaxDiscPlanBytes) {
        in.read(block, sizeof block);
        text.append(block, static_cast<size_t>(in.gcount()));
    }
    if (in.bad())
        return std::nullopt;
    return ParseDiscPlan(text, DiscPlanToc(layout), layout.tracks.size());
}

void SaveDiscPlan(const std::string& folder, const CdDiscLayout& layout, const TDiscPlan& plan) {
    auto failed = [](const std::string& path, int error) {
        return EInOutError(FormatText(Translate("DiscPlan", "План дорожек не сохранён в %1: %2"),
                                      {path, SysErrorMessage(error)}));
    };
    if (folder.empty())
        throw EInOutError(
            Translate("DiscPlan", "План дорожек не сохранён: не задана папка данных ($HOME)"));
    const std::string path = IncludeTrailingPathDelimiter(folder) + DiscPlanFileName(layout);
    if (PlanChangesNothing(plan)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw failed(path, errno);
        return;
    }
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
        throw failed(folder, errno);
    const std::string text = FormatDiscPlan(plan, DiscPlanToc(layout));
    const std::string temp = path + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw failed(path, errno);
    size_t done = 0;
    int error = 0;
    while (done < text.size() && error == 0) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : ENOSPC;
        else
            done += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        throw failed(path, error);
    }
}
