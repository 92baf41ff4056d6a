#include "tests/support/Mp3Decode.h"

#include <mpg123.h>

TDecodedMp3 DecodeMp3(const std::string& path) {
    TDecodedMp3 out;
#if MPG123_API_VERSION < 46
    mpg123_init();
#endif
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (mh == nullptr)
        return out;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        int encoding = 0;
        std::vector<unsigned char> buffer(1 << 16);
        for (;;) {
            size_t done = 0;
            const int err = mpg123_read(mh, buffer.data(), buffer.size(), &done);
            if (err == MPG123_NEW_FORMAT) {
                mpg123_getformat(mh, &out.rate, &out.channels, &encoding);
                continue;
            }
            const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
            out.samples.insert(out.samples.end(), s, s + done / 2);
            if (err == MPG123_DONE) {
                out.ok = true;
                break;
            }
            if (err != MPG123_OK)
                break;
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return out;
}

double EstimateFrequency(const TDecodedMp3& audio, size_t firstFrame, size_t frames, int channel) {
    const size_t ch = static_cast<size_t>(audio.channels);
    size_t crossings = 0;
    size_t first = 0, last = 0;
    for (size_t f = firstFrame + 1; f < firstFrame + frames && f < audio.Frames(); ++f) {
        const int16_t a = audio.samples[(f - 1) * ch + static_cast<size_t>(channel)];
        const int16_t b = audio.samples[f * ch + static_cast<size_t>(channel)];
        if (a < 0 && b >= 0) {
            if (crossings == 0)
                first = f;
            last = f;
            ++crossings;
        }
    }
    if (crossings < 2)
        return 0;
    // Rising crossings are one period apart.
    return static_cast<double>(crossings - 1) * static_cast<double>(audio.rate) /
           static_cast<double>(last - first);
}
