/*
 * Measures a finished intro's loudness and peaks by decoding it, and scales a WAV's samples in
 * place by a number of decibels. MeasureIntroFile feeds each decoded block to a loudness meter, a
 * true-peak meter when asked, and a running sample peak; LowerIntroWave finds the data chunk
 * through ReadWaveLayout and rewrites it block by block through one read-write stream.
 */
#include "job/IntroLevels.h"

#include "audio/Leveller.h"
#include "audio/Loudness.h"
#include "encoder/WaveLayout.h"
#include "formats/IntroDecoder.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

TIntroLevels MeasureIntroFile(const std::string& path, bool truePeak) {
    audio::TLoudnessMeter meter;
    audio::TTruePeakMeter peakMeter;
    float peak = 0;
    DecodeIntroFile(path, [&](std::span<const float> samples) {
        meter.Add(samples);
        if (truePeak)
            peakMeter.Add(samples);
        for (const float s : samples)
            peak = std::max(peak, std::fabs(s));
    });
    TIntroLevels levels;
    if (truePeak)
        levels.truePeakDbtp = peakMeter.Finish();
    const double integrated = meter.Integrated();
    // A non-finite integrated loudness leaves loudness unset, so the levels then carry only the
    // true peak, if measured.
    if (std::isfinite(integrated))
        levels.loudness = TIntroLoudness{integrated, peak};
    return levels;
}

void LowerIntroWave(const std::string& path, double db) {
    // A failed stream need not set errno; EIO then stands in as the reason.
    auto failed = [&] {
        return EInOutError(FormatText(Translate("IntroJob", "Не удалось записать %1: %2"),
                                      {path, std::strerror(errno != 0 ? errno : EIO)}));
    };
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    if (!file)
        throw failed();
    file.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(file.tellg());
    const TWaveLayout layout = ReadWaveLayout(
        path, size,
        [&](uint64_t offset, uint8_t* buffer, int32_t count) {
            // A short read sets eof and fail, which would make every later seek fail without this
            // clear.
            file.clear();
            file.seekg(static_cast<std::streamoff>(offset));
            file.read(reinterpret_cast<char*>(buffer), count);
            return static_cast<int32_t>(file.gcount());
        },
        44100, 2);
    // The gain is a factor: db 6 gives about 0.501, db -6 about 1.995.
    const auto gain = static_cast<float>(audio::FromDb(-db));
    std::vector<int16_t> chunk(1 << 16);
    for (uint64_t done = 0; done < layout.dataSize;) {
        const auto bytes = static_cast<std::streamsize>(
            std::min<uint64_t>(chunk.size() * 2, layout.dataSize - done) / 2 * 2);
        if (bytes == 0)
            break;
        const auto at = static_cast<std::streamoff>(layout.dataOffset + done);
        file.clear();
        file.seekg(at);
        if (!file.read(reinterpret_cast<char*>(chunk.data()), bytes))
            throw failed();
        for (size_t i = 0; i < static_cast<size_t>(bytes) / 2; ++i) {
            // With a negative db, 30000 scaled by 1.995 clamps to 32767 instead of wrapping.
            const float v = std::clamp(std::round(chunk[i] * gain), -32768.0f, 32767.0f);
            chunk[i] = static_cast<int16_t>(v);
        }
        // Each block is written back over the bytes it was read from, leaving the header
        // untouched.
        file.seekp(at);
        if (!file.write(reinterpret_cast<const char*>(chunk.data()), bytes))
            throw failed();
        done += static_cast<uint64_t>(bytes);
    }
    // Flushing here makes a late write failure throw instead of being lost when the stream closes.
    if (!file.flush())
        throw failed();
}
