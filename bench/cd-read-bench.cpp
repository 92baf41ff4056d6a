// cd-read-bench: reads the intro segments of a disc image the way the capture does - from each
// track, from its start, up to SECONDS seconds in reads of 100000 bytes through the BASS calls -
// and writes every byte read to standard output (bench/cd-read.sh compares it with the image and
// times it against cat of the same bytes).
//
//   cd-read-bench [--paranoia] IMAGE [TRACKS] [SECONDS]      (defaults 20 and 20)
//
// With --paranoia the image is read through libcdio-paranoia, as a drive is, and the sectors that
// paranoia read from the image are counted and printed on stderr against those delivered.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const bool paranoia = argc > 1 && std::string(argv[1]) == "--paranoia";
    if (paranoia) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: cd-read-bench [--paranoia] IMAGE [TRACKS] [SECONDS]\n");
        return 2;
    }
    long sourceSectors = 0;
    if (paranoia) {
        CdReadImagesThroughParanoia(true);
        CdSetSourceFilter([&sourceSectors](int32_t sector, long count, uint8_t* buffer,
                                           const CdSourceRead& read) {
            const long got = read(sector, count, buffer);
            sourceSectors += got > 0 ? got : 0;
            return got;
        });
    }
    const DWORD tracks = argc > 2 ? static_cast<DWORD>(std::stoul(argv[2])) : 20;
    const QWORD segment = QWORD{argc > 3 ? std::stoul(argv[3]) : 20} * 176400;
    ::setenv("VOZODAZ_DISC_IMAGES", argv[1], 1);
    CdUseRealDrives(false);
    if (!BASS_Init(-1, 44100, 32, nullptr, nullptr) || BASS_CD_GetTracks(0) == 0xFFFFFFFF) {
        std::fprintf(stderr, "cd-read-bench: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> buffer(100000);
    int status = 0;
    QWORD delivered = 0;
    for (DWORD track = 0; track < tracks && track < BASS_CD_GetTracks(0); ++track) {
        const HSTREAM stream = BASS_CD_StreamCreate(0, track, BASS_STREAM_DECODE);
        BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
        QWORD position = 0;
        while (position < segment) {
            const DWORD got = BASS_ChannelGetData(stream, buffer.data(), 100000);
            if (got == 0 || got == 0xFFFFFFFF) {
                status = got == 0 ? status : 1;
                break;
            }
            const QWORD keep = std::min<QWORD>(got, segment - position);
            if (std::fwrite(buffer.data(), 1, keep, stdout) != keep) {
                return 1;
            }
            position += keep;
            delivered += keep;
        }
        BASS_StreamFree(stream);
    }
    BASS_Free();
    if (paranoia) {
        std::fprintf(stderr, "paranoia read %ld sectors from the image for %lu delivered\n",
                     sourceSectors, static_cast<unsigned long>(delivered / 2352));
    }
    return std::fflush(stdout) == 0 ? status : 1;
}
