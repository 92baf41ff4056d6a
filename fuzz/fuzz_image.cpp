// Cue sheets and cdrdao TOCs opened through the CD layer, as a listed disc image is: the first
// byte of the input picks the kind ('t': TOC, anything else: cue sheet), the rest is the sheet.
// Beside it lie a BIN and a TOC data file of 20 sectors the sheet may name ("disc.bin",
// "disc.cdr"). Every track the layer then offers is opened and read to its end.
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "fuzz/FuzzFolder.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& Folder() {
    static const FuzzFolder folder("image");
    static const bool made = [] {
        const std::string data(20 * 2352, '\x11');
        std::ofstream(folder.Path() + "/disc.bin", std::ios::binary) << data;
        std::ofstream(folder.Path() + "/disc.cdr", std::ios::binary) << data;
        CdUseRealDrives(false);
        return true;
    }();
    (void)made;
    return folder.Path();
}

} // namespace

// libcdio 2.1.0 leaks what it allocated for an image it then rejects; the layer hands it only cue
// sheets it wrote from what its own reader accepted (and here reads the data directly).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libcdio.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string sheet = Folder() + (data[0] == 't' ? "/disc.toc" : "/disc.cue");
    std::ofstream(sheet, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    ::setenv("VOZODAZ_DISC_IMAGES", sheet.c_str(), 1);
    if (BASS_Init(-1, 44100, 32, nullptr, nullptr) == 0) {
        std::abort();
    }
    if (BASS_CD_IsReady(0)) {
        const DWORD tracks = BASS_CD_GetTracks(0);
        std::vector<uint8_t> buffer(100000);
        for (DWORD t = 0; t < tracks && t < 99; ++t) {
            const DWORD length = BASS_CD_GetTrackLength(0, t);
            const HSTREAM stream = BASS_CD_StreamCreate(0, t, BASS_STREAM_DECODE);
            if (stream == 0) {
                continue;
            }
            DWORD total = 0;
            for (DWORD got; (got = BASS_ChannelGetData(stream, buffer.data(), 100000)) != 0 &&
                            got != 0xFFFFFFFF;) {
                total += got;
            }
            // A track delivers what its length promises and nothing past it.
            if (total > length) {
                __builtin_trap();
            }
            BASS_StreamFree(stream);
        }
    } else if (CdGetDriveStatus(0).reason.empty()) {
        __builtin_trap();
    }
    BASS_Free();
    ::unlink(sheet.c_str());
    return 0;
}
