// The settings-file reader on any bytes: the input is the file; a few reads, then a write that
// rewrites it (through a temporary file beside it) and must read back, and the same write again,
// which must leave the file as it is.
#include "fuzz/FuzzFolder.h"
#include "platform/IniFiles.h"

#include <fstream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder("ini");
    static const std::string path = folder.Path() + "/vozodaz.ini";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TIniFile ini(path);
    ini.ReadString("zorudozuzev", "WorkFolder", "");
    ini.ReadInteger("zorudozuzev", "Drive", 0);
    ini.ReadBool("Zorudozuzev", "UseVBR", false);
    try {
        ini.WriteString("zorudozuzev", "SecLen", "20");
    } catch (const EIniFileException&) {
        __builtin_trap();
    }
    if (ini.ReadString("zorudozuzev", "SecLen", "") != "20") {
        __builtin_trap();
    }
    // A key that has its value already leaves every byte of the file as it was.
    const auto bytes = [] {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    ini.WriteString("zorudozuzev", "SecLen", "20");
    if (bytes() != before) {
        __builtin_trap();
    }
    return 0;
}
