// The component's settings: defaults as they reach the stream record, the setters' side effects,
// the output names, Assign and the version numbers.

#include "encoder/LameCoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TStringList List(std::initializer_list<const char*> items) {
    TStringList list;
    for (const char* item : items)
        list.Add(item);
    return list;
}

} // namespace

TEST(LameCoder, FreshComponentBuildsTheDefaultRecord) {
    TLameCoder lame;
    EXPECT_TRUE(lame.CRC());
    EXPECT_FALSE(lame.Private() || lame.Copyright() || lame.Original() || lame.WriteVBRHeader() ||
                 lame.EnableVBR());
    EXPECT_EQ(lame.Mode(), TLameMode::STEREO);
    EXPECT_EQ(lame.Quality(), NORMAL_QUALITY);
    EXPECT_EQ(lame.DefaultExt(), ".mp3");
    EXPECT_EQ(lame.InputFiles().Count(), 0);
    EXPECT_EQ(lame.OutputFiles().Count(), 0);
    EXPECT_EQ(lame.OutputBuffer(), nullptr);

    ASSERT_EQ(lame.InitStream(), BE_ERR_SUCCESSFUL);
    const BE_CONFIG& config = lame.Config();
    int32_t fields[19];
    std::memcpy(fields, &config, sizeof fields);
    const int32_t expected[19] = {256, 1, 331, 44100, 0, 0, 128, 320, 0, 1,
                                  0,   0, 0,   -1,    0, 0, 0,   0,   4};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(fields[i], expected[i]) << "field " << i;
    for (uint8_t b : config.btReserved)
        ASSERT_EQ(b, 0);

    EXPECT_EQ(lame.SamplesPerChunk(), 2304);
    EXPECT_NE(lame.OutputBuffer(), nullptr);
    EXPECT_EQ(lame.CloseStream(), BE_ERR_SUCCESSFUL);
    EXPECT_EQ(lame.OutputBuffer(), nullptr);
}

TEST(LameCoder, RecordFollowsTheSettings) {
    TLameCoder lame;
    lame.SetSampleRate(32000);
    lame.SetMode(TLameMode::MONO);
    lame.SetBitrate(96);
    lame.SetMaxBitrate(256);
    lame.SetQuality(HIGH_QUALITY);
    lame.SetPrivate(true);
    lame.SetCRC(false);
    lame.SetCopyright(true);
    lame.SetOriginal(true);
    lame.SetEnableVBR(true);
    lame.SetVBRQuality(2);
    ASSERT_EQ(lame.InitStream(), BE_ERR_SUCCESSFUL);
    const BE_CONFIG& c = lame.Config();
    EXPECT_EQ(c.dwSampleRate, 32000u);
    EXPECT_EQ(c.nMode, BE_MP3_MODE_MONO);
    EXPECT_EQ(c.dwBitrate, 96u);
    EXPECT_EQ(c.dwMaxBitrate, 256u);
    EXPECT_EQ(c.nPreset, HIGH_QUALITY);
    EXPECT_EQ(c.bPrivate, -1);
    EXPECT_EQ(c.bCRC, 0);
    EXPECT_EQ(c.bCopyright, -1);
    EXPECT_EQ(c.bOriginal, -1);
    EXPECT_EQ(c.bWriteVBRHeader, -1);
    EXPECT_EQ(c.bEnableVBR, -1);
    EXPECT_EQ(c.nVBRQuality, 2);
    EXPECT_EQ(lame.SamplesPerChunk(), 1152); // one input channel
    lame.CloseStream();
}

TEST(LameCoder, EnableVBRCarriesWriteVBRHeaderButNotTheOtherWay) {
    TLameCoder lame;
    lame.SetEnableVBR(true);
    EXPECT_TRUE(lame.EnableVBR());
    EXPECT_TRUE(lame.WriteVBRHeader());
    lame.SetWriteVBRHeader(false);
    EXPECT_TRUE(lame.EnableVBR());
    EXPECT_FALSE(lame.WriteVBRHeader());
    lame.SetWriteVBRHeader(true);
    lame.SetEnableVBR(false);
    EXPECT_FALSE(lame.EnableVBR());
    EXPECT_FALSE(lame.WriteVBRHeader());
}

TEST(LameCoder, ModeRoundTrips) {
    TLameCoder lame;
    const std::pair<TLameMode, int32_t> modes[] = {{TLameMode::JSTEREO, 1},
                                                   {TLameMode::DUALCHANNEL, 2},
                                                   {TLameMode::MONO, 3},
                                                   {TLameMode::STEREO, 0}};
    for (const auto& [mode, number] : modes) {
        lame.SetMode(mode);
        EXPECT_EQ(lame.Mode(), mode);
        ASSERT_EQ(lame.InitStream(), BE_ERR_SUCCESSFUL);
        EXPECT_EQ(lame.Config().nMode, number);
        lame.CloseStream();
    }
}

TEST(LameCoder, OutputNamesFollowTheInputNames) {
    struct Case {
        const char* input;
        const char* output;
    };
    const Case cases[] = {
        {"/d/a/song.wav", "/d/a/song.mp3"}, {"track", "track.mp3"},
        {"/d/x.y/file", "/d/x.y/file.mp3"}, {"a.", "a.mp3"},
        {"/d/a.b.wav", "/d/a.b.mp3"},       {".hidden", ".mp3"},
    };
    TStringList inputs;
    for (const Case& c : cases)
        inputs.Add(c.input);
    TLameCoder lame;
    lame.SetInputFiles(inputs);
    ASSERT_EQ(lame.OutputFiles().Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < lame.OutputFiles().Count(); ++i)
        EXPECT_EQ(lame.OutputFiles()[i], cases[i].output) << cases[i].input;
    EXPECT_EQ(lame.InputFiles().Items(), inputs.Items());

    // A later DefaultExt applies to the next write only.
    lame.SetDefaultExt(".ogg");
    EXPECT_EQ(lame.OutputFiles()[1], "track.mp3");
    lame.SetInputFiles(List({"track"}));
    EXPECT_EQ(lame.OutputFiles().Items(), List({"track.ogg"}).Items());

    lame.SetInputFiles(TStringList());
    EXPECT_EQ(lame.OutputFiles().Count(), 0);

    // Writing OutputFiles bypasses the rule.
    lame.SetInputFiles(List({"x.wav"}));
    lame.SetOutputFiles(List({"y.mp3", "z.mp3"}));
    EXPECT_EQ(lame.OutputFiles().Items(), List({"y.mp3", "z.mp3"}).Items());
}

TEST(LameCoder, AssignCopiesTheStoredSettingsOnly) {
    TLameCoder source;
    source.SetSampleRate(48000);
    source.SetMode(TLameMode::JSTEREO);
    source.SetBitrate(192);
    source.SetMaxBitrate(224);
    source.SetQuality(LOW_QUALITY);
    source.SetPrivate(true);
    source.SetCRC(false);
    source.SetCopyright(true);
    source.SetOriginal(true);
    source.SetEnableVBR(true);
    source.SetWriteVBRHeader(false);
    source.SetVBRQuality(7);
    source.SetDefaultExt(".src");
    source.SetMp3FileName("source.mp3");
    source.SetInputFiles(List({"s.wav"}));

    TLameCoder target;
    target.SetInputFiles(List({"t.wav"}));
    int progressCalls = 0;
    target.SetOnProgress([&](TLameCoder*, uint16_t) { ++progressCalls; });
    target.Assign(source);

    EXPECT_EQ(target.SampleRate(), 48000u);
    EXPECT_EQ(target.Mode(), TLameMode::JSTEREO);
    EXPECT_EQ(target.Bitrate(), 192u);
    EXPECT_EQ(target.MaxBitrate(), 224u);
    EXPECT_EQ(target.Quality(), LOW_QUALITY);
    EXPECT_TRUE(target.Private());
    EXPECT_FALSE(target.CRC());
    EXPECT_TRUE(target.Copyright());
    EXPECT_TRUE(target.Original());
    EXPECT_TRUE(target.EnableVBR());
    EXPECT_FALSE(target.WriteVBRHeader()); // as the source holds it
    EXPECT_EQ(target.VBRQuality(), 7);

    EXPECT_EQ(target.DefaultExt(), ".mp3");
    EXPECT_EQ(target.Mp3FileName(), "");
    EXPECT_EQ(target.InputFiles().Items(), List({"t.wav"}).Items());
    EXPECT_EQ(target.OutputFiles().Items(), List({"t.mp3"}).Items());
    ASSERT_TRUE(target.OnProgress());
    target.OnProgress()(&target, 1);
    EXPECT_EQ(progressCalls, 1);
}

TEST(LameCoder, VersionHoldsTheEngineNumbers) {
    TLameCoder lame;
    EXPECT_EQ(lame.LameVersion().MajorVersion(), 3);
    EXPECT_EQ(lame.LameVersion().MinorVersion(), 100);
    EXPECT_EQ(lame.LameVersion().DLLMajorVersion(), BE_DLL_MAJOR_VERSION);

    TLameVersion copy;
    copy.SetMajorVersion(9);
    copy.SetDLLMinorVersion(8);
    TLameVersion other;
    other.Assign(copy);
    EXPECT_EQ(other.MajorVersion(), 9);
    EXPECT_EQ(other.DLLMinorVersion(), 8);
}
