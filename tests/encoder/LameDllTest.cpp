// The stream layer on its own: version record, configuration checks, chunk and buffer sizes,
// handles and the engine's bounds check.

#include "encoder/Lame_dll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

BE_CONFIG Config(uint32_t bitrate = 128, int32_t mode = BE_MP3_MODE_STEREO, int32_t preset = 0) {
    BE_CONFIG c{};
    c.dwConfig = BE_CONFIG_LAME;
    c.dwStructVersion = 1;
    c.dwStructSize = sizeof(BE_CONFIG);
    c.dwSampleRate = 44100;
    c.nMode = mode;
    c.dwBitrate = bitrate;
    c.dwMaxBitrate = 320;
    c.nPreset = preset;
    c.dwMpegVersion = MPEG1;
    c.bCRC = -1;
    c.nVBRQuality = 4;
    return c;
}

} // namespace

TEST(LameDll, VersionNamesThisLayerAndTheEngine) {
    BE_VERSION v;
    std::memset(&v, 0xAB, sizeof v);
    beVersion(&v);
    EXPECT_EQ(v.byDLLMajorVersion, BE_DLL_MAJOR_VERSION);
    EXPECT_EQ(v.byDLLMinorVersion, BE_DLL_MINOR_VERSION);
    EXPECT_EQ(v.byMajorVersion, 3);
    EXPECT_EQ(v.byMinorVersion, 100);
    EXPECT_NE(std::string(v.zHomepage).find("lame"), std::string::npos);
    for (uint8_t b : v.btReserved)
        ASSERT_EQ(b, 0);
}

TEST(LameDll, ChunkAndBufferSizesFollowTheFrameTheEngineChose) {
    struct Case {
        uint32_t bitrate;
        int32_t mode;
        int32_t preset;
        uint32_t samples; // frame size x input channels
    };
    const Case cases[] = {
        {128, BE_MP3_MODE_STEREO, NORMAL_QUALITY, 1152 * 2},
        {128, BE_MP3_MODE_JSTEREO, HIGH_QUALITY, 1152 * 2},
        {64, BE_MP3_MODE_STEREO, NORMAL_QUALITY, 576 * 2}, // resampled to 24 kHz: MPEG-2
        {128, BE_MP3_MODE_MONO, LOW_QUALITY, 1152},
        {32, BE_MP3_MODE_MONO, NORMAL_QUALITY, 576},
        {128, BE_MP3_MODE_STEREO, VOICE_QUALITY, 1152 * 2}, // 56 kbit/s mono, still 44.1 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bitrate << " kbit/s, mode " << c.mode);
        const BE_CONFIG config = Config(c.bitrate, c.mode, c.preset);
        uint32_t samples = 0, size = 0;
        HBE_STREAM h = 0;
        ASSERT_EQ(beInitStream(&config, &samples, &size, &h), BE_ERR_SUCCESSFUL);
        EXPECT_NE(h, 0u);
        EXPECT_EQ(samples, c.samples);
        const uint32_t channels = c.mode == BE_MP3_MODE_MONO ? 1 : 2;
        // Room for the engine's worst case of a chunk of twice the samples per chunk.
        EXPECT_GE(size, 2 * samples / channels * 5 / 4 + 7200);
        EXPECT_EQ(beCloseStream(h), BE_ERR_SUCCESSFUL);
    }
}

TEST(LameDll, RefusedConfigurationsLeaveNothingOpen) {
    struct Case {
        const char* what;
        BE_CONFIG config;
        BE_ERR expected;
    };
    BE_CONFIG badMode = Config();
    badMode.nMode = 4;
    BE_CONFIG mp3Layout = Config();
    mp3Layout.dwConfig = BE_CONFIG_MP3;
    const Case cases[] = {{"mode 4", badMode, BE_ERR_INVALID_FORMAT_PARAMETERS},
                          {"other layout", mp3Layout, BE_ERR_INVALID_FORMAT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t samples = 7, size = 7;
        HBE_STREAM h = 7;
        EXPECT_EQ(beInitStream(&c.config, &samples, &size, &h), c.expected);
        EXPECT_EQ(h, 7u);
        EXPECT_EQ(samples, 7u);
        EXPECT_EQ(size, 7u);
    }
}

TEST(LameDll, HandlesAreDistinctAndDeadAfterClose) {
    const BE_CONFIG config = Config();
    uint32_t samples = 0, size = 0;
    HBE_STREAM a = 0, b = 0;
    ASSERT_EQ(beInitStream(&config, &samples, &size, &a), BE_ERR_SUCCESSFUL);
    ASSERT_EQ(beInitStream(&config, &samples, &size, &b), BE_ERR_SUCCESSFUL);
    EXPECT_NE(a, b);
    EXPECT_EQ(beCloseStream(a), BE_ERR_SUCCESSFUL);

    std::vector<int16_t> pcm(samples);
    std::vector<uint8_t> out(size);
    uint32_t count = 99;
    EXPECT_EQ(beEncodeChunk(a, samples, pcm.data(), out.data(), &count), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(beDeinitStream(a, out.data(), &count), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(beGetLameTagFrame(a, out.data(), &count), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(beCloseStream(a), BE_ERR_INVALID_HANDLE);
    EXPECT_EQ(beCloseStream(0), BE_ERR_INVALID_HANDLE);

    // The other stream is untouched.
    EXPECT_EQ(beEncodeChunk(b, samples, pcm.data(), out.data(), &count), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(beCloseStream(b), BE_ERR_SUCCESSFUL);
}

// The engine is told the real size of the output buffer: a chunk far larger than the stream was
// sized for, at the highest bitrate, is refused instead of overrunning the buffer.
TEST(LameDll, OversizedChunkIsRefusedNotOverrun) {
    const BE_CONFIG config = Config(320);
    uint32_t samples = 0, size = 0;
    HBE_STREAM h = 0;
    ASSERT_EQ(beInitStream(&config, &samples, &size, &h), BE_ERR_SUCCESSFUL);
    const uint32_t n = 32766; // 16383 frames, about 14 frames of 1044 bytes
    std::vector<int16_t> pcm(n);
    for (uint32_t i = 0; i < n; ++i)
        pcm[i] = static_cast<int16_t>((i * 7919u) & 0x7FFF) - 16384; // noise: every frame full
    std::vector<uint8_t> out(size);
    uint32_t count = 99;
    EXPECT_EQ(beEncodeChunk(h, n, pcm.data(), out.data(), &count), BE_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(beCloseStream(h), BE_ERR_SUCCESSFUL);
}
