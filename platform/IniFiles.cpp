#include "platform/IniFiles.h"

#include <sys/stat.h>

#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// The file as lines, each without its line end, and each line's own end ("\r\n", "\n", or for
// a last line without one: "" or a lone "\r"), so that a write gives back every line it does not
// change byte for byte. newEnd is the end of lines the program adds: the first line's. bom tells
// whether the file starts with a UTF-8 byte-order mark (not part of the first line). error is 0
// when the file was read or does not exist, else the system's error: the file is there but
// cannot be read, and lines is empty.
struct TLines {
    std::vector<std::string> lines;
    std::vector<std::string> ends;
    std::string newEnd = "\n";
    bool bom = false;
    int error = 0;

    // Inserts a line before index at, with the file's own line end; a last line without an end
    // gets one when a line follows it.
    void Insert(size_t at, std::string line) {
        if (at > 0 && at == lines.size() && ends.back().find('\n') == std::string::npos)
            ends.back() = newEnd;
        lines.insert(lines.begin() + static_cast<long>(at), std::move(line));
        ends.insert(ends.begin() + static_cast<long>(at), newEnd);
    }
};

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

// The whole file; false with errno set when it cannot be opened or read.
bool ReadAll(const std::string& fileName, std::string& text) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

TLines Load(const std::string& fileName) {
    TLines result;
    std::string text;
    if (!ReadAll(fileName, text)) {
        // Missing (or below something that is no folder): an empty file. Anything else is a
        // file that is there and cannot be read.
        if (errno != ENOENT && errno != ENOTDIR)
            result.error = errno;
        return result;
    }

    size_t start = 0;
    if (text.compare(0, 3, Utf8Bom) == 0) {
        result.bom = true;
        start = 3;
    }
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool hasEnd = end != std::string::npos;
        if (!hasEnd)
            end = text.size();
        std::string line = text.substr(start, end - start);
        std::string lineEnd = hasEnd ? "\n" : "";
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            lineEnd.insert(0, 1, '\r');
        }
        if (result.lines.empty() && hasEnd)
            result.newEnd = lineEnd;
        result.lines.push_back(std::move(line));
        result.ends.push_back(std::move(lineEnd));
        start = end + 1;
    }
    return result;
}

// Section name of a "[name]" line, or false for any other line.
bool SectionOf(const std::string& line, std::string& name) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] != '[')
        return false;
    const size_t close = text.find(']');
    name = Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Key and raw value of a "key=value" line, or false for any other line (comments included).
bool EntryOf(const std::string& line, std::string& key, std::string& value) {
    const std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '[')
        return false;
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(text.substr(0, eq));
    value = text.substr(eq + 1);
    return true;
}

// Index of the entry Ident in Section, -1 when missing; sectionLine receives the index of the
// section's header (-1 when the section is missing) and lastEntry the last non-blank line of it.
struct TPlace {
    long sectionLine = -1;
    long entryLine = -1;
    long lastLine = -1;
};

TPlace Find(const std::vector<std::string>& lines, const std::string& section,
            const std::string& ident) {
    TPlace place;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (SectionOf(lines[i], name)) {
            if (inSection)
                break;
            if (SameName(name, section)) {
                inSection = true;
                place.sectionLine = place.lastLine = static_cast<long>(i);
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!Trim(lines[i]).empty())
            place.lastLine = static_cast<long>(i);
        std::string key;
        std::string value;
        if (EntryOf(lines[i], key, value) && SameName(key, ident)) {
            place.entryLine = static_cast<long>(i);
            break;
        }
    }
    return place;
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string Cut(std::string text, size_t max) {
    if (text.size() <= max)
        return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// Writes the whole file under a temporary name beside it, then renames it over the old one: a
// full disk or a crash leaves the old file as it was, never half of a new one. The new file keeps
// the old one's permissions; a link is followed, so the file it points to is the one replaced.
bool Save(const std::string& fileName, const TLines& file) {
    std::string text = file.bom ? Utf8Bom : "";
    for (size_t i = 0; i < file.lines.size(); ++i) {
        text += file.lines[i];
        text += file.ends[i];
    }
    std::string target = fileName;
    if (char* real = ::realpath(fileName.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // This process's own name beside the file; one left by a crash of this process is replaced.
    const std::string temp = target + ".new-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
    const TLines file = Load(fileName_);
    const TPlace place = Find(file.lines, Section, Ident);
    if (place.entryLine < 0)
        return Default;
    std::string key;
    std::string value;
    EntryOf(file.lines[static_cast<size_t>(place.entryLine)], key, value);
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return Cut(std::move(value), MaxValueLength);
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                              int32_t Default) const {
    return StrToIntDef(ReadString(Section, Ident, ""), Default);
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
    TLines file = Load(fileName_);
    // A file that is there but cannot be read would lose all it holds but this key.
    if (file.error != 0)
        throw EIniFileException("Unable to write to " + fileName_);
    const TPlace place = Find(file.lines, Section, Ident);
    auto& lines = file.lines;
    if (place.entryLine >= 0) {
        // The key keeps the spelling it has in the file, the line its end.
        std::string key;
        std::string old;
        auto& line = lines[static_cast<size_t>(place.entryLine)];
        EntryOf(line, key, old);
        std::string written = key + "=" + Value;
        if (written == line)
            return; // the file says so already
        line = std::move(written);
    } else if (place.sectionLine >= 0) {
        file.Insert(static_cast<size_t>(place.lastLine + 1), Ident + "=" + Value);
    } else {
        if (!lines.empty() && !Trim(lines.back()).empty())
            file.Insert(lines.size(), "");
        file.Insert(lines.size(), "[" + Section + "]");
        file.Insert(lines.size(), Ident + "=" + Value);
    }
    if (!Save(fileName_, file))
        throw EIniFileException("Unable to write to " + fileName_);
}

std::string TIniFile::ReadProblem() const {
    const TLines file = Load(fileName_);
    return file.error != 0 ? SysErrorMessage(file.error) : std::string();
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

bool IsInstalledProgramFolder(const std::string& programFolder, const std::string& appName) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
    if (error)
        return false;
    if (!folder.has_filename())
        folder = folder.parent_path();
    if (folder == std::filesystem::path(VOZODAZ_INSTALL_BINDIR).lexically_normal())
        return true;
    return folder.filename() == "bin" &&
           DirectoryExists((folder.parent_path() / "share" / appName).string());
}

std::string SettingsFilePath(const std::string& fileName, const std::string& programFolder,
                             const std::string& appName) {
    if (DirectoryExists(programFolder) && ::access(programFolder.c_str(), W_OK) == 0 &&
        !IsInstalledProgramFolder(programFolder, appName))
        return IncludeTrailingPathDelimiter(programFolder) + fileName;
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == PathDelim)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        base = IncludeTrailingPathDelimiter(home) + ".config";
    else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir)
        base = IncludeTrailingPathDelimiter(user->pw_dir) + ".config";
    return IncludeTrailingPathDelimiter(base) + appName + PathDelim + fileName;
}
