// The settings-file reader on any bytes: the input is the file; a few reads, then a write that
// rewrites it. The file lives in memory (memfd).
#include "platform/IniFiles.h"

#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("fuzz.ini", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    TIniFile ini(path);
    ini.ReadString("zorudozuzev", "WorkFolder", "");
    ini.ReadInteger("zorudozuzev", "Drive", 0);
    ini.ReadBool("Zorudozuzev", "UseVBR", false);
    try {
        ini.WriteString("zorudozuzev", "SecLen", "20");
    } catch (const EIniFileException&) {
    }
    if (ini.ReadString("zorudozuzev", "SecLen", "") != "20") {
        __builtin_trap();
    }
    return 0;
}
