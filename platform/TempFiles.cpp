#include "platform/TempFiles.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <limits.h>
#include <memory>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

std::string CannotCreateIn(const std::string& folder, int error) {
    return FormatText(Translate("TempFiles", "Не удалось создать файл в %1: %2"),
                      {folder, SysErrorMessage(error)});
}

std::string CannotSaveIn(const std::string& folder, int error) {
    return FormatText(Translate("TempFiles", "Не удалось сохранить файл в %1: %2"),
                      {folder, SysErrorMessage(error)});
}

std::atomic<bool> unnamedTempFiles{true};
std::atomic<bool> tempFileMarks{true};

std::string Prefix(const std::string& tag) {
    return "." + tag + "-";
}

// The extended attribute that marks a named temporary file as this program's: its value is the
// file's own name, the host name and the boot id, tab-separated, so that neither a user's file of
// a fitting name nor a copy of a temporary file under another name carries it, and a sweep on
// another machine leaves it alone.
std::string MarkAttribute(const std::string& tag) {
    return "user." + tag + ".temporary";
}

std::string MarkValue(const std::string& name, const TTempHost& host) {
    return name + "\t" + host.name + "\t" + host.boot;
}

// The host a mark names for the file name, or none when the mark is not one for that name (an
// older version's mark held the name alone).
std::optional<TTempHost> MarkedHost(const std::string& value, const std::string& name) {
    const size_t first = value.find('\t');
    if (first == std::string::npos || value.compare(0, first, name) != 0 || first != name.size())
        return std::nullopt;
    const size_t second = value.find('\t', first + 1);
    if (second == std::string::npos || value.find('\t', second + 1) != std::string::npos)
        return std::nullopt;
    TTempHost host{value.substr(first + 1, second - first - 1), value.substr(second + 1)};
    // Checked as the registry's fields are.
    TTempRecord record{host, 1, "/"};
    if (TempRecordLine(record).empty())
        return std::nullopt;
    return host;
}

// The process number of a name made by TTempFile for tag, or 0 when the name is not one.
pid_t OwnerOf(const std::string& name, const std::string& tag) {
    const std::string prefix = Prefix(tag);
    if (name.rfind(prefix, 0) != 0)
        return 0;
    size_t i = prefix.size();
    pid_t pid = 0;
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 9)
        pid = pid * 10 + (name[i++] - '0');
    if (i == digits || i >= name.size() || name[i] != '-')
        return 0;
    ++i;
    // Six random characters, then the suffix: a dot and letters.
    for (size_t k = 0; k < 6; ++k, ++i)
        if (i >= name.size() || !std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    if (i >= name.size() || name[i] != '.')
        return 0;
    for (++i; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    return pid;
}

bool ProcessRuns(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// "<folder>/.<tag>-<pid>-<six random characters><suffix>".
std::string RandomName(const std::string& folder, const std::string& tag,
                       const std::string& suffix) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string name =
        IncludeTrailingPathDelimiter(folder) + Prefix(tag) + std::to_string(::getpid()) + "-";
    for (int k = 0; k < 6; ++k)
        name += letters[pick(random)];
    return name + suffix;
}

// The path through which fd's file can be opened again, or "" where /proc does not give it.
std::string ReopenPath(int fd) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaPath {};
    struct stat viaFd {};
    if (::stat(path.c_str(), &viaPath) != 0 || ::fstat(fd, &viaFd) != 0 ||
        viaPath.st_dev != viaFd.st_dev || viaPath.st_ino != viaFd.st_ino)
        return {};
    return path;
}

// Marks fd's file as this machine's temporary file of that name; false when the file system keeps
// no mark.
bool Mark(int fd, const std::string& tag, const std::string& path) {
    if (!tempFileMarks)
        return false;
    const std::string value = MarkValue(ExtractFileName(path), ThisTempHost());
    return ::fsetxattr(fd, MarkAttribute(tag).c_str(), value.data(), value.size(), 0) == 0;
}

// Whether the error of an extended-attribute call says the file system keeps none.
bool NoAttributes(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

bool ValidHostName(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return false;
    return true;
}

bool ValidBootId(std::string_view boot) {
    if (boot.empty())
        return true;
    if (boot.size() != 36)
        return false;
    for (const char c : boot)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-'))
            return false;
    return true;
}

// The folder's absolute path with links resolved; empty when it cannot be had.
std::string AbsoluteFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    return ::realpath(folder.empty() ? "." : folder.c_str(), resolved) != nullptr ? resolved : "";
}

// The registry's entries, changed by change under an exclusive lock on the file (other jobs of the
// user wait for it), and written back when change says so. create: the file (and its folder) is
// made when missing. False when the registry cannot be read or written.
bool UpdateRegistry(const std::function<bool(std::vector<TTempRecord>&)>& change, bool create) {
    const std::string path = TempRegistryPath();
    if (path.empty())
        return false;
    if (create)
        ForceDirectories(ExtractFilePath(path));
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return false;
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    if (::flock(fd, LOCK_EX) != 0)
        return false;
    // A registry is a few lines; more than this is not one of ours.
    constexpr size_t MaxBytes = 1 << 20;
    std::string text;
    char buffer[16384];
    for (ssize_t got;
         text.size() < MaxBytes &&
         (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    std::vector<TTempRecord> records = ParseTempRecords(text);
    if (!change(records))
        return true;
    // The oldest entries go first when the registry grows past what any user needs.
    constexpr size_t MaxRecords = 1000;
    if (records.size() > MaxRecords)
        records.erase(records.begin(), records.end() - MaxRecords);
    std::string lines;
    for (const TTempRecord& record : records)
        lines += TempRecordLine(record);
    return ::ftruncate(fd, 0) == 0 &&
           ::pwrite(fd, lines.data(), lines.size(), 0) == static_cast<ssize_t>(lines.size());
}

// Enters path (this process's temporary file) in the registry; the path entered, or empty when
// it could not be.
std::string Register(const std::string& folder, const std::string& name) {
    const std::string absolute = AbsoluteFolder(folder);
    if (absolute.empty())
        return {};
    const TTempRecord record{ThisTempHost(), ::getpid(),
                             IncludeTrailingPathDelimiter(absolute) + ExtractFileName(name)};
    if (TempRecordLine(record).empty())
        return {};
    const bool entered = UpdateRegistry(
        [&](std::vector<TTempRecord>& records) {
            records.push_back(record);
            return true;
        },
        true);
    return entered ? record.path : std::string();
}

void Unregister(const std::string& path) {
    UpdateRegistry(
        [&](std::vector<TTempRecord>& records) {
            const TTempRecord mine{ThisTempHost(), ::getpid(), path};
            const auto end = std::remove(records.begin(), records.end(), mine);
            if (end == records.end())
                return false;
            records.erase(end, records.end());
            return true;
        },
        false);
}

// Whether a temporary file of host's process pid can be left behind for good: it is this
// machine's, and its process ended (or ran in an earlier boot).
bool DeadHere(const TTempHost& host, int64_t pid) {
    const TTempHost& here = ThisTempHost();
    if (host.name != here.name)
        return false;
    if (host.boot != here.boot)
        return true;
    return pid > 0 && pid <= INT_MAX && !ProcessRuns(static_cast<pid_t>(pid));
}

} // namespace

const TTempHost& ThisTempHost() {
    static const TTempHost host = [] {
        TTempHost h;
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) == 0 && ValidHostName(name))
            h.name = name;
        else
            h.name = "localhost";
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string boot;
        std::getline(in, boot);
        if (ValidBootId(boot))
            h.boot = boot;
        return h;
    }();
    return host;
}

std::vector<TTempRecord> ParseTempRecords(std::string_view text) {
    std::vector<TTempRecord> records;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // A last line without its line end is one cut short.
        if (end == std::string_view::npos)
            break;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        std::string_view fields[3];
        bool ok = true;
        for (std::string_view& field : fields) {
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) {
                ok = false;
                break;
            }
            field = line.substr(0, tab);
            line.remove_prefix(tab + 1);
        }
        if (!ok || fields[2].empty() || fields[2].size() > 9 ||
            fields[2].find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        TTempRecord record;
        record.host = {std::string(fields[0]), std::string(fields[1])};
        for (const char c : fields[2])
            record.pid = record.pid * 10 + (c - '0');
        record.path = std::string(line);
        if (!TempRecordLine(record).empty())
            records.push_back(std::move(record));
    }
    return records;
}

std::string TempRecordLine(const TTempRecord& record) {
    if (!ValidHostName(record.host.name) || !ValidBootId(record.host.boot) || record.pid <= 0 ||
        record.pid > 999999999 || record.path.empty() || record.path.front() != '/' ||
        record.path.size() > 4096 || record.path.find('\n') != std::string::npos ||
        record.path.find('\0') != std::string::npos)
        return {};
    return record.host.name + "\t" + record.host.boot + "\t" + std::to_string(record.pid) + "\t" +
           record.path + "\n";
}

std::string TempRegistryPath() {
    std::string cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        cache = std::string(home) + "/.cache";
    return cache.empty() ? std::string() : cache + "/vozodaz/temporaries";
}

TTempFile::TTempFile(const std::string& folder, const std::string& tag, const std::string& suffix)
    : folder_(folder), tag_(tag), suffix_(suffix) {
    const std::string where = folder.empty() ? std::string(".") : folder;
    if (unnamedTempFiles) {
        fd_ = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            path_ = ReopenPath(fd_);
            if (!path_.empty())
                return;
            ::close(fd_);
            fd_ = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            throw EInOutError(CannotCreateIn(folder, errno));
        }
    }
    // The file system cannot make unnamed files (or they cannot be opened again): a named one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomName(folder, tag, suffix);
        fd_ = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            name_ = name;
            // Entered in the registry once it has its name: an entry never names a file that
            // is not this process's.
            if (!Mark(fd_, tag_, name_))
                registered_ = Register(folder_, name_);
            path_ = ReopenPath(fd_);
            if (path_.empty())
                path_ = name_;
            return;
        }
        if (errno != EEXIST)
            throw EInOutError(CannotCreateIn(folder, errno));
    }
    throw EInOutError(CannotCreateIn(folder, EEXIST));
}

TTempFile::~TTempFile() {
    if (!committed_ && !name_.empty())
        ::unlink(name_.c_str());
    if (!registered_.empty())
        Unregister(registered_);
    if (fd_ >= 0)
        ::close(fd_);
}

void TTempFile::Sync() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!ok)
        throw EInOutError(CannotSaveIn(folder_, error));
}

void TTempFile::Link() {
    if (!name_.empty())
        return;
    // Marked before it has a name, so that the name is never on an unmarked file; where the file
    // system keeps no mark, entered in the registry once the name is its own.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomName(folder_, tag_, suffix_);
        const bool marked = Mark(fd_, tag_, name);
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name_ = name;
            if (!marked)
                registered_ = Register(folder_, name_);
            return;
        }
        if (errno != EEXIST)
            throw EInOutError(CannotSaveIn(folder_, errno));
    }
    throw EInOutError(CannotSaveIn(folder_, EEXIST));
}

void TTempFile::CommitTo(const std::string& target) {
    Link();
    if (::rename(name_.c_str(), target.c_str()) != 0)
        throw EInOutError(FormatText(Translate("TempFiles", "Не удалось сохранить %1: %2"),
                                     {target, SysErrorMessage(errno)}));
    committed_ = true;
    // The mark has done its work; the finished file does not keep it.
    ::fremovexattr(fd_, MarkAttribute(tag_).c_str());
    if (!registered_.empty())
        Unregister(registered_);
    registered_.clear();
}

void UseUnnamedTempFiles(bool use) {
    unnamedTempFiles = use;
}

void UseTempFileMarks(bool use) {
    tempFileMarks = use;
}

TStaleTempFiles RemoveStaleTempFiles(const std::string& folder, const std::string& tag) {
    TStaleTempFiles result;
    // The registry first, wherever its entries are: this machine's files of processes that ended
    // go. An entry whose file is gone goes too; one whose folder is not there (a USB stick taken
    // out) stays for a later sweep.
    std::set<std::string> registered;
    UpdateRegistry(
        [&](std::vector<TTempRecord>& records) {
            const size_t before = records.size();
            std::erase_if(records, [&](const TTempRecord& record) {
                const std::string name = ExtractFileName(record.path);
                if (OwnerOf(name, tag) != record.pid || !DeadHere(record.host, record.pid))
                    return false;
                struct stat st {};
                if (::lstat(record.path.c_str(), &st) == 0) {
                    if (!S_ISREG(st.st_mode))
                        return true;
                    if (::unlink(record.path.c_str()) != 0)
                        return false;
                    ++result.removed;
                    return true;
                }
                struct stat dir {};
                return errno == ENOENT && ::stat(ExtractFilePath(record.path).c_str(), &dir) == 0;
            });
            for (const TTempRecord& record : records)
                registered.insert(record.path);
            return records.size() != before;
        },
        false);

    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return result;
    const std::string absolute = IncludeTrailingPathDelimiter(AbsoluteFolder(folder));
    const std::string attribute = MarkAttribute(tag);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const pid_t pid = OwnerOf(name, tag);
        if (pid <= 0)
            continue;
        const std::string path = IncludeTrailingPathDelimiter(folder) + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A file with the program's mark for this very name is the machine's the mark names.
        char mark[512];
        ssize_t size = -1;
        int error = ENOTSUP;
        if (tempFileMarks) {
            size = ::lgetxattr(path.c_str(), attribute.c_str(), mark, sizeof mark);
            error = errno;
        }
        if (size >= 0) {
            const std::optional<TTempHost> host =
                MarkedHost(std::string(mark, static_cast<size_t>(size)), name);
            if (host) {
                if (DeadHere(*host, pid) && ::unlink(path.c_str()) == 0)
                    ++result.removed;
                continue;
            }
            // An older version's mark names no machine: the file is told of, never removed.
            if (std::string(mark, static_cast<size_t>(size)) != name)
                continue;
        } else if (!NoAttributes(error) || registered.count(absolute + name) != 0) {
            // A file system that keeps marks: a file without one is not the program's. A
            // registered one belongs to a running process or another machine.
            continue;
        }
        if (!ProcessRuns(pid))
            result.left.push_back({path, static_cast<uint64_t>(st.st_size)});
    }
    return result;
}

bool IsSameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool NameTaken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsPlainFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

size_t MaxFileNameLength(const std::string& folder) {
    const long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<size_t>(max) : 0;
}

void TakeFileSizeLimitAsWriteError() {
    ::signal(SIGXFSZ, SIG_IGN);
}
