// play-bench: the time from a click on a track's ▶ in the track dialog to the first PCM handed to
// the sound output, on a disc image, against the bare CD-layer work under it (open the track's
// stream, seek to the segment's start, read the first slice, close the stream) in the same run.
// The output plays nothing (TNullSoundOutput), so the figure is the program's own share: what a
// real output adds is the sound server's. The segment is read on the dialog's disc session and
// handed over on the player's timer, so the figure includes a turn of that timer.
//
//   play-bench [--paranoia] IMAGE [RUNS]      (default 50 clicks, over the disc's tracks in turn)
//
// With --paranoia the image is read through libcdio-paranoia, as a drive is. Prints, in
// milliseconds, the median and the largest time of each side and the ratio of the medians.

#include "app/SoundOutput.h"
#include "app/TracksForm.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdSession.h"
#include "cdaudio/CdTestSetup.h"

#include <QApplication>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void Print(const char* name, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%s: median %.3f ms, max %.3f ms\n", name, times[times.size() / 2], times.back());
}

} // namespace

int main(int argc, char** argv) {
    const bool paranoia = argc > 1 && std::string(argv[1]) == "--paranoia";
    if (paranoia) {
        --argc;
        ++argv;
    }
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: play-bench [--paranoia] IMAGE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 50;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("VOZODAZ_DISC_IMAGES", argv[1], 1);
    QApplication application(argc, argv);
    CdUseRealDrives(false);
    CdReadImagesThroughParanoia(paranoia);
    if (!StartCdAudio(nullptr) || !BASS_CD_IsReady(0)) {
        std::fprintf(stderr, "play-bench: %s cannot be read\n", argv[1]);
        return 1;
    }
    auto record = std::make_shared<TNullSoundOutput::TRecord>();
    SetSoundOutputFactory([record] { return std::make_unique<TNullSoundOutput>(record); });
    // Segments from 10 s into each track, 20 s long: a seek into the track as a listener makes.
    constexpr int64_t Offset = 10;
    TIntroRequest request;
    request.drive = 0;
    request.offsetSeconds = Offset;
    request.lengthSeconds = 20;
    TTracksForm form(request);
    form.show();
    const int tracks = form.Table->rowCount();
    if (tracks == 0) {
        std::fprintf(stderr, "play-bench: no tracks\n");
        return 1;
    }

    std::vector<double> clicks;
    std::vector<double> bare;
    std::vector<uint8_t> buffer(17640);
    for (int run = 0; run < runs; ++run) {
        const int row = run % tracks;
        const Clock::time_point start = Clock::now();
        form.PlayButton(row)->click();
        // The segment is read on the dialog's disc session; the player hands it over on its timer.
        while (record->bytes == 0 && Clock::now() - start < std::chrono::seconds(10))
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (record->bytes == 0) {
            std::fprintf(stderr, "play-bench: no sample reached the output\n");
            return 1;
        }
        clicks.push_back(Ms(record->firstWrite - start));
        form.PlayButton(row)->click(); // ■
        QApplication::processEvents();

        const Clock::time_point from = Clock::now();
        const HSTREAM stream = BASS_CD_StreamCreate(0, static_cast<DWORD>(row), BASS_STREAM_DECODE);
        BASS_ChannelSetPosition(stream, Offset * 176400, BASS_POS_BYTE);
        const auto got = static_cast<int32_t>(
            BASS_ChannelGetData(stream, buffer.data(), static_cast<DWORD>(buffer.size())));
        BASS_StreamFree(stream);
        bare.push_back(Ms(Clock::now() - from));
        if (got <= 0) {
            std::fprintf(stderr, "play-bench: track %d cannot be read\n", row + 1);
            return 1;
        }
    }
    Print("click to first sample", clicks);
    Print("bare stream open, seek and first read", bare);
    std::sort(clicks.begin(), clicks.end());
    std::sort(bare.begin(), bare.end());
    std::printf("ratio click/bare (medians): %.2f\n",
                clicks[clicks.size() / 2] / std::max(bare[bare.size() / 2], 1e-6));
    form.reject();
    StopCdAudio();
    return 0;
}
