#include "platform/TempFiles.h"

#include "platform/SysUtils.h"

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
#include <unistd.h>

namespace {

std::string Prefix(const std::string& tag) {
    return "." + tag + "-";
}

// The process number of a name made by TTempFile for tag, or 0 when the name is not one.
pid_t OwnerOf(const std::string& name, const std::string& tag) {
    const std::string prefix = Prefix(tag);
    if (name.rfind(prefix, 0) != 0)
        return 0;
    size_t i = prefix.size();
    pid_t pid = 0;
    const size_t digits = i;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && i - digits < 10)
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

} // namespace

TTempFile::TTempFile(const std::string& folder, const std::string& tag, const std::string& suffix) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    const std::string base =
        IncludeTrailingPathDelimiter(folder) + Prefix(tag) + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = base;
        for (int k = 0; k < 6; ++k)
            name += letters[pick(random)];
        name += suffix;
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            path_ = name;
            return;
        }
        if (errno != EEXIST)
            throw EInOutError("Cannot create a file in " + folder + ": " + SysErrorMessage(errno));
    }
    throw EInOutError("Cannot create a file in " + folder + ": " + SysErrorMessage(EEXIST));
}

TTempFile::~TTempFile() {
    if (!committed_)
        ::unlink(path_.c_str());
}

void TTempFile::CommitTo(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0)
        throw EInOutError("Cannot save " + target + ": " + SysErrorMessage(errno));
    committed_ = true;
}

int RemoveStaleTempFiles(const std::string& folder, const std::string& tag) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const pid_t pid = OwnerOf(name, tag);
        if (pid <= 0 || ProcessRuns(pid))
            continue;
        const std::string path = IncludeTrailingPathDelimiter(folder) + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}
