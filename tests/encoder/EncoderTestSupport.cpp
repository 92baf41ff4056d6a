#include "tests/encoder/EncoderTestSupport.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("vozodaz-enc-" + std::to_string(rd()));
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::vector<uint8_t> ToneBytes(uint32_t dataBytes, uint32_t startFrame) {
    std::vector<uint8_t> bytes(dataBytes);
    for (uint32_t i = 0; i + 1 < dataBytes; i += 2) {
        const uint32_t frame = startFrame + i / 4;
        const double freq = (i / 2) % 2 == 0 ? 440.0 : 660.0;
        const auto v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * freq * frame / 44100.0));
        bytes[i] = static_cast<uint8_t>(v & 0xFF);
        bytes[i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    return bytes;
}

namespace {
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
} // namespace

std::vector<uint8_t> WaveHeader(uint32_t dataBytes, uint16_t blockAlign, uint16_t channels) {
    std::vector<uint8_t> h(44);
    std::memcpy(&h[0], "RIFF", 4);
    Put32(h, 4, 36 + dataBytes);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    Put32(h, 16, 16);
    Put16(h, 20, 1);
    Put16(h, 22, channels);
    Put32(h, 24, 44100);
    Put32(h, 28, 44100u * blockAlign);
    Put16(h, 32, blockAlign);
    Put16(h, 34, 16);
    std::memcpy(&h[36], "data", 4);
    Put32(h, 40, dataBytes);
    return h;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void WriteWave(const std::string& path, uint32_t dataBytes, uint16_t blockAlign) {
    std::vector<uint8_t> bytes = WaveHeader(dataBytes, blockAlign);
    const std::vector<uint8_t> data = ToneBytes(dataBytes);
    bytes.insert(bytes.end(), data.begin(), data.end());
    WriteBytes(path, bytes);
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int OpenFileCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

namespace {

// Length of an MPEG-1/2/2.5 Layer III frame from its 4 header bytes; 0 when it is no header.
int FrameLength(const uint8_t* h) {
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || (h[1] & 0x06) != 0x02)
        return 0;
    static const int rates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int rates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int srates[] = {44100, 48000, 32000};
    const int version = (h[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int bitrateIndex = h[2] >> 4;
    const int srIndex = (h[2] >> 2) & 3;
    if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || srIndex == 3)
        return 0;
    const int padding = (h[2] >> 1) & 1;
    const int rate = srates[srIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
    if (version == 3)
        return 144000 * rates1[bitrateIndex] / rate + padding;
    return 72000 * rates2[bitrateIndex] / rate + padding;
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

} // namespace

Mp3Facts InspectMp3(const std::string& path) {
    Mp3Facts facts;
    const std::vector<uint8_t> bytes = ReadBytes(path);

    size_t pos = 0;
    while (pos + 4 <= bytes.size()) {
        const int len = FrameLength(&bytes[pos]);
        if (len == 0 || pos + static_cast<size_t>(len) > bytes.size())
            break;
        if (facts.headerFrames == 0) {
            const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(pos);
            for (const char* name : {"Xing", "Info"}) {
                const auto it = std::search(first, first + len, name, name + 4);
                if (it != first + len) {
                    facts.tag = name;
                    const size_t at = static_cast<size_t>(it - bytes.begin());
                    if (Be32(&bytes[at + 4]) & 1)
                        facts.tagFrames = Be32(&bytes[at + 8]);
                }
            }
        }
        ++facts.headerFrames;
        pos += static_cast<size_t>(len);
    }

    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    if (!mh)
        return facts;
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    if (mpg123_open(mh, path.c_str()) == MPG123_OK) {
        int encoding = 0;
        for (;;) {
            off_t num = 0;
            unsigned char* audio = nullptr;
            size_t size = 0;
            const int err = mpg123_decode_frame(mh, &num, &audio, &size);
            if (err == MPG123_NEW_FORMAT) {
                mpg123_getformat(mh, &facts.rate, &facts.channels, &encoding);
                continue;
            }
            if (err == MPG123_DONE) {
                facts.decoded = true;
                break;
            }
            if (err != MPG123_OK)
                break;
            mpg123_frameinfo2 info{};
            mpg123_info2(mh, &info);
            facts.bitrates.push_back(info.bitrate);
            const int sampleSize = mpg123_encsize(encoding);
            if (facts.channels > 0 && sampleSize > 0)
                facts.samples += size / static_cast<size_t>(sampleSize * facts.channels);
        }
        mpg123_close(mh);
    }
    mpg123_delete(mh);
    return facts;
}
