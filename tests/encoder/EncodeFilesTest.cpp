// The encoding run: order and arguments of the events, chunking of WAVE and raw input, cancel,
// every failure with what it leaves behind, and the MP3 output as an independent decoder sees it.

#include "encoder/LameCoder.h"
#include "platform/Messages.h"
#include "tests/encoder/EncoderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {

// One stereo WAVE chunk with the default settings: 2304 samples per chunk x block align 4.
constexpr uint32_t Chunk = 2304 * 4;

class EncodeFiles : public testing::Test {
  protected:
    void SetUp() override {
        InstallLoggers();
        fdsBefore = OpenFileCount();
    }

    // Every event appends a line to events.
    void InstallLoggers() {
        lame.SetOnBeginProcess([this](TLameCoder* s) { Log(s, "BeginProcess"); });
        lame.SetOnBeginFile([this](TLameCoder* s, uint16_t num, std::string name) {
            Log(s, "BeginFile " + std::to_string(num) + " " + Short(name));
        });
        lame.SetOnProgress(
            [this](TLameCoder* s, uint16_t pct) { Log(s, "Progress " + std::to_string(pct)); });
        lame.SetOnEndFile([this](TLameCoder* s, uint16_t num, std::string name) {
            Log(s, "EndFile " + std::to_string(num) + " " + Short(name));
        });
        lame.SetOnEndProcess([this](TLameCoder* s) { Log(s, "EndProcess"); });
    }

    // Inputs and outputs by short name inside the folder.
    void Files(std::initializer_list<const char*> inputs,
               std::initializer_list<const char*> outputs) {
        TStringList in, out;
        for (const char* name : inputs)
            in.Add(dir / name);
        for (const char* name : outputs)
            out.Add(dir / name);
        lame.SetInputFiles(in);
        lame.SetOutputFiles(out);
    }

    void Log(TLameCoder* sender, const std::string& line) {
        EXPECT_EQ(sender, &lame);
        events.push_back(line);
    }
    std::string Short(const std::string& path) const {
        return std::filesystem::path(path).filename().string();
    }
    bool Exists(const char* name) const { return std::filesystem::exists(dir / name); }

    // After any exit: nothing held, and the next run works.
    void ExpectCleanAndReusable() {
        EXPECT_EQ(OpenFileCount(), fdsBefore);
        EXPECT_EQ(lame.OutputBuffer(), nullptr);
        InstallLoggers();
        WriteWave(dir / "again.wav", Chunk);
        Files({"again.wav"}, {"again.mp3"});
        events.clear();
        lame.EncodeFiles();
        EXPECT_EQ(events,
                  (std::vector<std::string>{"BeginProcess", "BeginFile 0 again.wav", "Progress 100",
                                            "EndFile 0 again.mp3", "EndProcess"}));
        EXPECT_TRUE(InspectMp3(dir / "again.mp3").decoded);
    }

    TempFolder dir;
    TLameCoder lame;
    std::vector<std::string> events;
    int fdsBefore = 0;
};

using Events = std::vector<std::string>;

TEST_F(EncodeFiles, EmptyListRaisesOnlyTheProcessEvents) {
    lame.EncodeFiles();
    EXPECT_EQ(events, (Events{"BeginProcess", "EndProcess"}));
}

TEST_F(EncodeFiles, RunOverSeveralFilesReportsEveryStepInOrder) {
    WriteWave(dir / "three.wav", 3 * Chunk);          // three full chunks
    WriteWave(dir / "short.wav", Chunk + 1001);       // shorter last chunk with an odd byte
    WriteWave(dir / "empty.wav", 0);                  // header only
    WriteBytes(dir / "raw.pcm", ToneBytes(3 * 4608)); // raw stereo: chunks of 2 x 2304 bytes
    WriteBytes(dir / "tiny.pcm", ToneBytes(10));      // shorter than a header, after a WAVE
    WriteBytes(dir / "three.mp3", std::vector<uint8_t>(500000, 0x55)); // replaced
    Files({"three.wav", "short.wav", "empty.wav", "raw.pcm", "tiny.pcm"},
          {"three.mp3", "short.mp3", "empty.mp3", "raw.mp3", "tiny.mp3"});

    lame.EncodeFiles();

    EXPECT_EQ(events,
              (Events{"BeginProcess",          "BeginFile 0 three.wav", "Progress 33",
                      "Progress 66",           "Progress 100",          "EndFile 0 three.mp3",
                      "BeginFile 1 short.wav", "Progress 90",           "Progress 100",
                      "EndFile 1 short.mp3",   "BeginFile 2 empty.wav", "EndFile 2 empty.mp3",
                      "BeginFile 3 raw.pcm",   "Progress 33",           "Progress 66",
                      "Progress 100",          "EndFile 3 raw.mp3",     "BeginFile 4 tiny.pcm",
                      "Progress 100",          "EndFile 4 tiny.mp3",    "EndProcess"}));
    EXPECT_EQ(OpenFileCount(), fdsBefore);
    EXPECT_EQ(lame.OutputBuffer(), nullptr);

    const Mp3Facts three = InspectMp3(dir / "three.mp3");
    EXPECT_TRUE(three.decoded);
    EXPECT_LT(ReadBytes(dir / "three.mp3").size(), 500000u);
    EXPECT_GE(three.samples, 3 * Chunk / 4); // CBR without a tag: delay and padding stay in
}

// With the tag filled in, the decoder trims the encoder's delay and padding: what comes out is
// exactly what went in, which also shows which bytes of each input were encoded.
TEST_F(EncodeFiles, TaggedOutputDecodesToTheInputLength) {
    lame.SetWriteVBRHeader(true);                 // CBR with an Info tag
    WriteWave(dir / "short.wav", Chunk + 1001);   // odd final byte: 1000 bytes = 250 frames encoded
    WriteBytes(dir / "raw.pcm", ToneBytes(5000)); // raw from byte 0: 1250 frames
    Files({"short.wav", "raw.pcm"}, {"short.mp3", "raw.mp3"});
    lame.EncodeFiles();

    const Mp3Facts wav = InspectMp3(dir / "short.mp3");
    EXPECT_EQ(wav.tag, "Info");
    EXPECT_EQ(wav.samples, 2304u + 250u);
    const Mp3Facts raw = InspectMp3(dir / "raw.mp3");
    EXPECT_EQ(raw.samples, 1250u);

    // Mono raw input: chunks of samples-per-chunk bytes, one channel.
    lame.SetMode(TLameMode::MONO);
    WriteBytes(dir / "mono.pcm", ToneBytes(3 * 1152));
    Files({"mono.pcm"}, {"mono.mp3"});
    events.clear();
    lame.EncodeFiles();
    EXPECT_EQ(events, (Events{"BeginProcess", "BeginFile 0 mono.pcm", "Progress 33", "Progress 66",
                              "Progress 100", "EndFile 0 mono.mp3", "EndProcess"}));
    const Mp3Facts mono = InspectMp3(dir / "mono.mp3");
    EXPECT_EQ(mono.channels, 1);
    EXPECT_EQ(mono.samples, 3u * 1152 / 2);
}

// The Info frame of a constant-bitrate stream is one frame more in front: the audio frames after
// it are the very bytes the engine makes without it, for every bitrate and for a short file.
TEST_F(EncodeFiles, InfoFrameOnlyPrecedesTheUntaggedStream) {
    WriteWave(dir / "in.wav", 176400 + 1000);
    WriteWave(dir / "tiny.wav", 4000);
    for (const uint32_t bitrate : {64u, 128u, 320u}) {
        for (const char* input : {"in.wav", "tiny.wav"}) {
            SCOPED_TRACE(std::to_string(bitrate) + " " + input);
            lame.SetEnableVBR(false);
            lame.SetBitrate(bitrate);
            Files({input}, {"bare.mp3"});
            lame.EncodeFiles();
            lame.SetWriteVBRHeader(true);
            Files({input}, {"info.mp3"});
            lame.EncodeFiles();
            const std::vector<uint8_t> bare = ReadBytes(dir / "bare.mp3");
            const std::vector<uint8_t> info = ReadBytes(dir / "info.mp3");
            ASSERT_GT(info.size(), bare.size());
            const size_t infoFrame = info.size() - bare.size();
            // The extra bytes are one frame holding the Info header (after the side information,
            // whose size depends on the MPEG version the engine chose for the bitrate).
            const std::string first(info.begin(), info.begin() + infoFrame);
            EXPECT_NE(first.find("Info"), std::string::npos);
            EXPECT_LT(infoFrame, 1500u);
            EXPECT_TRUE(std::equal(bare.begin(), bare.end(), info.begin() + infoFrame));
            EXPECT_EQ(InspectMp3(dir / "info.mp3").tag, "Info");
        }
    }
}

TEST_F(EncodeFiles, OutputCarriesTheAskedBitrateOrAVbrTag) {
    const uint32_t seconds = 3;
    WriteWave(dir / "in.wav", seconds * 176400);

    struct Case {
        const char* what;
        bool vbr;
        uint32_t bitrate;
        int vbrQuality;
        long rate; // the engine picks 22.05 kHz for the lowest VBR step
    };
    const Case cases[] = {{"CBR 128", false, 128, 0, 44100},
                          {"CBR 320", false, 320, 0, 44100},
                          {"VBR 2", true, 128, 2, 44100},
                          {"VBR 9", true, 64, 9, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lame.SetEnableVBR(c.vbr);
        lame.SetBitrate(c.bitrate);
        lame.SetVBRQuality(c.vbrQuality);
        Files({"in.wav"}, {"out.mp3"});
        lame.EncodeFiles();
        const Mp3Facts mp3 = InspectMp3(dir / "out.mp3");
        ASSERT_TRUE(mp3.decoded);
        EXPECT_EQ(mp3.rate, c.rate);
        EXPECT_EQ(mp3.channels, 2);
        ASSERT_FALSE(mp3.bitrates.empty());
        if (!c.vbr) {
            EXPECT_EQ(mp3.tag, "");
            for (int b : mp3.bitrates)
                ASSERT_EQ(b, static_cast<int>(c.bitrate));
            EXPECT_GE(mp3.samples, seconds * 44100u); // delay and padding stay in
        } else {
            EXPECT_EQ(mp3.tag, "Xing");
            EXPECT_EQ(mp3.tagFrames, static_cast<uint32_t>(mp3.headerFrames - 1));
            EXPECT_EQ(mp3.samples, seconds * static_cast<uint64_t>(c.rate));
            for (int b : mp3.bitrates) // the bitrate is the VBR floor
                ASSERT_GE(b, static_cast<int>(c.bitrate));
        }
    }
}

TEST_F(EncodeFiles, CancelFromProgressKeepsTheChunksWritten) {
    WriteWave(dir / "in.wav", 3 * Chunk);
    WriteWave(dir / "next.wav", Chunk);
    Files({"in.wav"}, {"full.mp3"});
    lame.EncodeFiles();
    const std::vector<uint8_t> full = ReadBytes(dir / "full.mp3");

    Files({"in.wav", "next.wav"}, {"part.mp3", "next.mp3"});
    events.clear();
    lame.SetOnProgress([this](TLameCoder* s, uint16_t pct) {
        Log(s, "Progress " + std::to_string(pct));
        if (pct == 66)
            s->Cancel();
    });
    lame.EncodeFiles();
    EXPECT_EQ(events, (Events{"BeginProcess", "BeginFile 0 in.wav", "Progress 33", "Progress 66"}));
    EXPECT_FALSE(Exists("next.mp3"));
    // The partial file is the start of the complete one: two chunks, no flush.
    const std::vector<uint8_t> part = ReadBytes(dir / "part.mp3");
    ASSERT_GT(part.size(), 0u);
    ASSERT_LT(part.size(), full.size());
    EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));

    lame.SetOnProgress(nullptr);
    ExpectCleanAndReusable();
}

TEST_F(EncodeFiles, CancelBeforeTheFirstChunkStopsAfterIt) {
    WriteWave(dir / "empty.wav", 0);
    WriteWave(dir / "a.wav", 2 * Chunk);
    struct Case {
        const char* what;
        std::initializer_list<const char*> inputs;
        Events expected;
    };
    const Case cases[] = {
        {"data first",
         {"a.wav", "empty.wav"},
         {"BeginProcess", "BeginFile 0 a.wav", "Progress 50"}},
        // A file without data is not interrupted; the flag waits for a chunk that never comes.
        {"no data",
         {"empty.wav", "empty.wav"},
         {"BeginProcess", "BeginFile 0 empty.wav", "EndFile 0 out0.mp3", "BeginFile 1 empty.wav",
          "EndFile 1 out1.mp3", "EndProcess"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lame.SetOnBeginProcess([this](TLameCoder* s) {
            Log(s, "BeginProcess");
            s->Cancel();
        });
        Files(c.inputs, {"out0.mp3", "out1.mp3"});
        events.clear();
        lame.EncodeFiles();
        EXPECT_EQ(events, c.expected);
    }
    lame.SetOnBeginProcess(nullptr);
    ExpectCleanAndReusable();
}

TEST_F(EncodeFiles, SecondInputWithoutAnOutputNameFailsAfterTheFirstIsDone) {
    WriteWave(dir / "a.wav", Chunk);
    WriteWave(dir / "b.wav", Chunk);
    Files({"a.wav", "b.wav"}, {"a.mp3"});
    EXPECT_THROW(lame.EncodeFiles(), EStringListError);
    EXPECT_EQ(events, (Events{"BeginProcess", "BeginFile 0 a.wav", "Progress 100",
                              "EndFile 0 a.mp3", "BeginFile 1 b.wav"}));
    EXPECT_TRUE(InspectMp3(dir / "a.mp3").decoded);
    EXPECT_FALSE(Exists("b.mp3"));
    ExpectCleanAndReusable();
}

TEST_F(EncodeFiles, FailuresReleaseEverythingAndLeaveTheRunReusable) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* output;  // name or full path of the output
        std::string message; // empty: a platform error, not ELameError
        bool outputLeft;     // a partial MP3 stays
    };
    const std::string in = dir / "in.wav";
    const Case cases[] = {
        {"input shrinks",
         [&] {
             WriteWave(in, 3 * Chunk);
             lame.SetOnProgress(
                 [&](TLameCoder*, uint16_t) { EXPECT_EQ(truncate(in.c_str(), 44 + Chunk), 0); });
         },
         "out.mp3", "Read Error", true},
        {"chunk write", [&] { WriteWave(in, 3 * Chunk); }, "/dev/full",
         "Cannot write /dev/full: No space left on device", false},
        {"flush write", [&] { WriteWave(in, 400); }, "/dev/full",
         "Cannot write /dev/full: No space left on device", false},
        // A refused input leaves no MP3.
        {"block align 0", [&] { WriteWave(in, Chunk, 0); }, "out.mp3",
         "Cannot encode \"" + in + "\": its block align 0 does not fit 2 channel(s) of 16 bits",
         false},
        {"missing input", [&] { std::filesystem::remove(in); }, "out.mp3", "", false},
        {"uncreatable output", [&] { WriteWave(in, Chunk); }, "nowhere/out.mp3", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "out.mp3");
        lame.SetOnProgress(nullptr);
        lame.SetBitrate(128);
        c.prepare();
        TStringList inputs, outputs;
        inputs.Add(in);
        outputs.Add(c.output[0] == '/' ? std::string(c.output) : dir / c.output);
        lame.SetInputFiles(inputs);
        lame.SetOutputFiles(outputs);
        events.clear();
        if (!c.message.empty()) {
            try {
                lame.EncodeFiles();
                ADD_FAILURE() << "no error";
            } catch (const ELameError& e) {
                EXPECT_EQ(e.Message(), c.message);
            }
        } else {
            EXPECT_THROW(lame.EncodeFiles(), EStreamError);
        }
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0], "BeginProcess");
        EXPECT_EQ(events[1], "BeginFile 0 in.wav");
        for (const std::string& e : events)
            EXPECT_EQ(e.rfind("End", 0), std::string::npos) << e;
        EXPECT_EQ(Exists("out.mp3"), c.outputLeft);
        lame.SetOnProgress(nullptr);
        lame.SetBitrate(128);
        ExpectCleanAndReusable();
    }
}

// The WAVE layout: other chunks around the data are skipped and the data chunk's size is honoured,
// so such a file encodes to the very bytes of its plain twin; what the stream cannot take is
// refused with the reason.
TEST_F(EncodeFiles, WaveLayoutIsReadFromTheChunksAndRefusedWhenItDoesNotFit) {
    const std::vector<uint8_t> data = ToneBytes(3 * Chunk + 100);
    auto wave = [&](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extensible,
                    uint16_t subTag) {
        std::vector<uint8_t> b;
        auto put = [&b](uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                b.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        // Byte by byte: GCC 12 takes a range insert into the still empty vector for an overflow.
        auto text = [&b](const char* t) {
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<uint8_t>(t[i]));
        };
        text("RIFF");
        put(0, 4); // not looked at
        text("WAVE");
        text("LIST");
        put(5, 4);
        text("INFO");
        b.push_back('x');
        b.push_back(0); // pad byte of the odd chunk
        text("fmt ");
        put(extensible ? 40 : 16, 4);
        put(extensible ? 0xFFFE : tag, 2);
        put(channels, 2);
        put(rate, 4);
        put(rate * channels * bits / 8, 4);
        put(channels * bits / 8, 2);
        put(bits, 2);
        if (extensible) {
            put(22, 2);
            put(bits, 2);
            put(3, 4);
            put(subTag, 2);
            const uint8_t tail[] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
            b.insert(b.end(), tail, tail + sizeof tail);
        }
        text("data");
        put(data.size(), 4);
        b.insert(b.end(), data.begin(), data.end());
        text("id3 ");
        put(4, 4);
        put(0xFFFFFFFF, 4);
        return b;
    };
    std::vector<uint8_t> plain = WaveHeader(static_cast<uint32_t>(data.size()));
    plain.insert(plain.end(), data.begin(), data.end());
    WriteBytes(dir / "plain.wav", plain);
    Files({"plain.wav"}, {"plain.mp3"});
    lame.EncodeFiles();
    const std::vector<uint8_t> expected = ReadBytes(dir / "plain.mp3");

    const std::string in = dir / "in.wav";
    const std::string why = "Cannot encode \"" + in + "\": ";
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string error; // empty: encodes like the plain file
    } cases[] = {
        {"chunks around the data", wave(1, 2, 44100, 16, false, 0), ""},
        {"extensible PCM", wave(0, 2, 44100, 16, true, 1), ""},
        {"8-bit", wave(1, 2, 44100, 8, false, 0),
         why + "8-bit samples; only 16-bit PCM can be encoded"},
        {"24-bit", wave(1, 2, 44100, 24, false, 0),
         why + "24-bit samples; only 16-bit PCM can be encoded"},
        {"float", wave(3, 2, 44100, 32, false, 0),
         why + "IEEE float samples; only 16-bit PCM can be encoded"},
        {"extensible float", wave(0, 2, 44100, 32, true, 3),
         why + "IEEE float samples; only 16-bit PCM can be encoded"},
        {"48 kHz", wave(1, 2, 48000, 16, false, 0),
         why + "48000 Hz; the encoder is set for 44100 Hz"},
        {"mono", wave(1, 1, 44100, 16, false, 0), why + "1 channel(s); the encoder is set for 2"},
        {"no data chunk", std::vector<uint8_t>(plain.begin(), plain.begin() + 36),
         why + "the file has no data chunk"},
        {"RIFX",
         [&] {
             auto b = plain;
             b[3] = 'X';
             return b;
         }(),
         why + "not a RIFF WAVE file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(in, c.bytes);
        std::filesystem::remove(dir / "out.mp3");
        Files({"in.wav"}, {"out.mp3"});
        if (c.error.empty()) {
            lame.EncodeFiles();
            EXPECT_EQ(ReadBytes(dir / "out.mp3"), expected);
        } else {
            try {
                lame.EncodeFiles();
                ADD_FAILURE() << "no error";
            } catch (const ELameError& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
            EXPECT_FALSE(Exists("out.mp3"));
        }
    }
    EXPECT_EQ(OpenFileCount(), fdsBefore);
}

TEST_F(EncodeFiles, MessagesArePumpedAfterEveryChunk) {
    WriteWave(dir / "in.wav", 3 * Chunk);
    Files({"in.wav"}, {"out.mp3"});
    TMessagePump previous = SetMessagePump([this] { events.push_back("pump"); });
    lame.EncodeFiles();
    SetMessagePump(previous);
    EXPECT_EQ(events,
              (Events{"BeginProcess", "BeginFile 0 in.wav", "Progress 33", "pump", "Progress 66",
                      "pump", "Progress 100", "pump", "EndFile 0 out.mp3", "EndProcess"}));
}

} // namespace
