// The encoding stage: an MP3 fed with its samples while they are captured is the MP3 of the
// finished WAV, byte for byte; a failing encoder and a cancel end it cleanly.

#include "encoder/LameCoder.h"
#include "job/EncodingStage.h"
#include "platform/SysUtils.h"
#include "tools/TestDiscSignal.h"
#include "wave/WaveFormat.h"
#include "tests/support/QuietView.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Keeps the compression bar's positions, and cancels after a number of pumps.
class TStageView : public TQuietView {
  public:
    void SetLamePosition(int p) override { positions.push_back(p); }
    void ProcessMessages() override {
        ++pumps;
        if (cancelAfterPumps > 0 && pumps >= cancelAfterPumps)
            cancel = true;
    }

    std::vector<int> positions;
    int pumps = 0;
    int cancelAfterPumps = 0;
};

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Seconds of the test disc's signal for track 3, as 16-bit stereo bytes.
std::vector<uint8_t> Signal(double seconds) {
    std::vector<uint8_t> pcm(static_cast<size_t>(seconds * 44100) * 4);
    TestDiscSignal::Fill(3, 0, pcm.data(), pcm.size());
    return pcm;
}

} // namespace

TEST(EncodingStage, FedInAnyPiecesTheMp3IsTheFinishedWavsByteForByte) {
    const TTempDir dir("stage");
    const std::vector<uint8_t> pcm = Signal(7.3);
    {
        TWaveFileWriter wav((dir / "in.wav").string(), true, 44100, 16);
        wav.WriteData(pcm.data(), static_cast<int32_t>(pcm.size()));
    }
    struct Case {
        const char* name;
        bool vbr;
        bool infoFrame;
        size_t piece; // bytes handed over at a time
    };
    const Case cases[] = {
        {"constant bitrate with its Info frame, a frame at a time", false, true, 4},
        {"constant bitrate, bare, odd pieces across chunks", false, false, 1234},
        {"variable bitrate in drive reads", true, true, 100000},
        {"variable bitrate, everything at once", true, true, 1 << 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLameCoder lame;
        lame.SetEnableVBR(c.vbr);
        if (c.vbr)
            lame.SetVBRQuality(2);
        else
            lame.SetWriteVBRHeader(c.infoFrame);
        lame.InputFiles().Clear();
        lame.OutputFiles().Clear();
        lame.InputFiles().Add((dir / "in.wav").string());
        lame.OutputFiles().Add((dir / "file.mp3").string());
        lame.EncodeFiles();

        TStageView view;
        {
            TEncodingStage stage(lame, (dir / "in.wav").string(), (dir / "fed.mp3").string(),
                                 static_cast<int64_t>(pcm.size()));
            for (size_t at = 0; at < pcm.size(); at += c.piece)
                ASSERT_TRUE(stage.Add(pcm.data() + at,
                                      static_cast<int64_t>(std::min(c.piece, pcm.size() - at)),
                                      view));
            ASSERT_TRUE(stage.Finish(view));
        }
        const std::vector<uint8_t> fed = ReadAll(dir / "fed.mp3");
        EXPECT_GT(fed.size(), 10000u);
        EXPECT_TRUE(fed == ReadAll(dir / "file.mp3"));
        ASSERT_FALSE(view.positions.empty());
        EXPECT_EQ(view.positions.back(), 100);
        EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end()));
    }
}

TEST(EncodingStage, AFailingEncoderOrACancelEndsTheStageCleanly) {
    const TTempDir dir("stage");
    const std::vector<uint8_t> pcm = Signal(30);
    TLameCoder lame;
    // The MP3 cannot be written: the failure comes back to the capture, naming the file.
    {
        TStageView view;
        TEncodingStage stage(lame, "in.wav", "/dev/full", static_cast<int64_t>(pcm.size()));
        try {
            for (int round = 0; round < 3; ++round)
                stage.Add(pcm.data(), static_cast<int64_t>(pcm.size()), view);
            stage.Finish(view);
            ADD_FAILURE() << "a full disk went unnoticed";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find("Не удалось записать /dev/full"), std::string::npos)
                << e.Message();
        }
    }
    // A cancel while the capture waits for the encoder: nothing more is queued, and the stage
    // goes at once, its MP3 unfinished.
    {
        TStageView view;
        view.cancelAfterPumps = 2;
        {
            TEncodingStage stage(lame, "in.wav", (dir / "cancelled.mp3").string(),
                                 static_cast<int64_t>(pcm.size()) * 4);
            bool added = true;
            for (int round = 0; round < 4 && added; ++round)
                added = stage.Add(pcm.data(), static_cast<int64_t>(pcm.size()), view);
            EXPECT_FALSE(added) << "the queue is bounded: the capture waited and was cancelled";
        }
        EXPECT_LT(std::filesystem::file_size(dir / "cancelled.mp3"), 480000u)
            << "less than the whole two minutes";
    }
    // The coder is free for the next job.
    lame.InputFiles().Clear();
    lame.OutputFiles().Clear();
    {
        TWaveFileWriter wav((dir / "next.wav").string(), true, 44100, 16);
        wav.WriteData(pcm.data(), 44100 * 4);
    }
    lame.InputFiles().Add((dir / "next.wav").string());
    lame.OutputFiles().Add((dir / "next.mp3").string());
    lame.EncodeFiles();
    EXPECT_GT(std::filesystem::file_size(dir / "next.mp3"), 10000u);
}
