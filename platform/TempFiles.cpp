#include "platform/TempFiles.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <random>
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

std::string Prefix(const std::string& tag) {
    return "." + tag + "-";
}

// The extended attribute that marks a named temporary file as this program's: its value is the
// file's own name, so neither a user's file of a fitting name nor a copy of a temporary file
// under another name carries it.
std::string MarkAttribute(const std::string& tag) {
    return "user." + tag + ".temporary";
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

void Mark(int fd, const std::string& tag, const std::string& path) {
    // A file system without extended attributes keeps no mark: such a file, left by a killed
    // job, is never taken for stale. Nothing of the user's is at risk either way.
    const std::string name = ExtractFileName(path);
    ::fsetxattr(fd, MarkAttribute(tag).c_str(), name.data(), name.size(), 0);
}

} // namespace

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
            Mark(fd_, tag_, name_);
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
    // Marked before it has a name, so that the name is never on an unmarked file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = RandomName(folder_, tag_, suffix_);
        Mark(fd_, tag_, name);
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name_ = name;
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
}

void UseUnnamedTempFiles(bool use) {
    unnamedTempFiles = use;
}

int RemoveStaleTempFiles(const std::string& folder, const std::string& tag) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    const std::string attribute = MarkAttribute(tag);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const pid_t pid = OwnerOf(name, tag);
        if (pid <= 0 || ProcessRuns(pid))
            continue;
        const std::string path = IncludeTrailingPathDelimiter(folder) + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // Only a file that carries the program's mark for this very name is the program's.
        char mark[256];
        const ssize_t size = ::lgetxattr(path.c_str(), attribute.c_str(), mark, sizeof mark);
        if (size < 0 || std::string(mark, static_cast<size_t>(size)) != name)
            continue;
        if (::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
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
