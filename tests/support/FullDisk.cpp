#include "tests/support/FullDisk.h"

#include "tests/support/FileSizeLimit.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

bool WriteFile(const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out.flush());
}

// A mount namespace of the process's own: as root directly, else inside a user namespace in which
// the process is root.
bool OwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    return WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

} // namespace

int RunOnOwnDisk(const std::string& folder, uint64_t bytes, const std::function<int()>& body) {
    return RunInChild([&] {
        // Mounts made here stay here.
        if (!OwnMountNamespace() ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0,
                    ("size=" + std::to_string(bytes)).c_str()) != 0)
            return NoOwnDisk;
        return body();
    });
}

bool FillDisk(const std::string& folder, const std::string& name, uint64_t leave) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0)
        return false;
    const uint64_t free = static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
    if (free <= leave)
        return true;
    const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool filled = ::posix_fallocate(fd, 0, static_cast<off_t>(free - leave)) == 0;
    ::close(fd);
    return filled;
}
