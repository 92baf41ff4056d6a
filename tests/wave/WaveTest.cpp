#include "wave/WaveFormat.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
std::string Tag(const std::vector<uint8_t>& b, size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}
} // namespace

class WaveTest : public ::testing::Test {
  protected:
    TTempDir tmp_{"wave"};
    const fs::path dir_ = tmp_.Path();
};

TEST_F(WaveTest, HeaderAndSizes) {
    struct Case {
        const char* name;
        bool stereo;
        uint32_t rate;
        uint16_t bits;
        std::vector<int32_t> writes; // byte counts handed to WriteData, -1 = null buffer
        uint16_t channels, blockAlign;
        uint32_t bytesPerSecond;
        uint32_t dataSize;
    };
    const Case cases[] = {
        {"empty", true, 44100, 16, {}, 2, 4, 176400, 0},
        {"capture", true, 44100, 16, {100000, 100000, 1234}, 2, 4, 176400, 201234},
        {"zero count", true, 44100, 16, {0, 8}, 2, 4, 176400, 8},
        {"null buffer", true, 44100, 16, {-1, 4, -1}, 2, 4, 176400, 4},
        {"8-bit mono", false, 22050, 8, {3}, 1, 1, 22050, 3},
        {"24-bit", true, 44100, 24, {6}, 0, 0, 0, 6},
    };
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "out.wav";
        std::vector<uint8_t> expectedData;
        {
            TWaveFileWriter w(file.string(), c.stereo, c.rate, c.bits);
            for (int32_t n : c.writes) {
                if (n < 0) {
                    w.WriteData(nullptr, 16);
                    continue;
                }
                w.WriteData(data.data(), n);
                expectedData.insert(expectedData.end(), data.begin(), data.begin() + n);
            }
        }
        const auto b = ReadAll(file);
        ASSERT_EQ(b.size(), 44 + c.dataSize);
        EXPECT_EQ(Tag(b, 0), "RIFF");
        EXPECT_EQ(U32(b, 4), 36 + c.dataSize);
        EXPECT_EQ(Tag(b, 8), "WAVE");
        EXPECT_EQ(Tag(b, 12), "fmt ");
        EXPECT_EQ(U32(b, 16), 16u);
        if (c.bits == 24) {
            EXPECT_EQ(std::vector<uint8_t>(b.begin() + 20, b.begin() + 36),
                      std::vector<uint8_t>(16, 0))
                << "an unsupported width leaves the format record zero";
        } else {
            EXPECT_EQ(U16(b, 20), 1);
            EXPECT_EQ(U16(b, 22), c.channels);
            EXPECT_EQ(U32(b, 24), c.rate);
            EXPECT_EQ(U32(b, 28), c.bytesPerSecond);
            EXPECT_EQ(U16(b, 32), c.blockAlign);
            EXPECT_EQ(U16(b, 34), c.bits);
        }
        EXPECT_EQ(Tag(b, 36), "data");
        EXPECT_EQ(U32(b, 40), c.dataSize);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44, b.end()), expectedData);
    }
}

TEST_F(WaveTest, ReplacesNeverAppends) {
    const fs::path file = dir_ / "x.wav";
    std::ofstream(file, std::ios::binary) << std::string(5000, 'z');
    { TWaveFileWriter w(file.string(), true, 44100, 16); }
    EXPECT_EQ(fs::file_size(file), 44u);
}

TEST_F(WaveTest, FillPCMFormatRefusesOtherWidths) {
    TPCMWaveFormat f;
    f.nChannels = 7;
    EXPECT_FALSE(FillPCMFormat(f, true, 44100, 24));
    EXPECT_EQ(f.nChannels, 7) << "record untouched";
    EXPECT_TRUE(FillPCMFormat(f, true, 44100, 16));
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
}

TEST_F(WaveTest, FirstChunkHeaderStandsAt12) {
    TRiffFileWriter w((dir_ / "r.riff").string());
    EXPECT_EQ(w.WriteChunkHeader("abcd", 5), 12u);
    EXPECT_EQ(w.WriteChunkHeader("ef", 0), 20u);
}

TEST_F(WaveTest, UncreatableFileIsAnError) {
    EXPECT_THROW(TWaveFileWriter((dir_ / "no" / "such.wav").string(), true, 44100, 16),
                 EFCreateError);
}

// A write that does not reach the disk fails, and the header counts only what did.
TEST_F(WaveTest, FullDiskFailsTheWriteAndKeepsTheHeaderTrue) {
    // The writer replaces its file (delete, create), so it is never pointed at a device such as
    // /dev/full: a file that can take the header but not all the data stands in for a full disk,
    // through a file size limit of 44 + 1000 bytes in a child process.
    const fs::path file = dir_ / "limited.wav";
    std::vector<uint8_t> data(100000, 0x55);
    const int code = RunWithFileSizeLimit(44 + 1000, [&] {
        TWaveFileWriter w(file.string(), true, 44100, 16);
        w.WriteData(data.data(), 600);
        try {
            w.WriteData(data.data(), 100000);
            return 1; // no error: wrong
        } catch (const EWriteError&) {
            return w.DataSize() == 1000 ? 0 : 2;
        }
    });
    ASSERT_EQ(code, 0) << "1: no error, 2: data size counts lost bytes, other: another failure";
    const auto b = ReadAll(file);
    ASSERT_EQ(b.size(), 1044u);
    EXPECT_EQ(U32(b, 40), 1000u);
    EXPECT_EQ(U32(b, 4), 1036u);
}
