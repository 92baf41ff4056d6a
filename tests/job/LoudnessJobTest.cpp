// The promises about a levelled intro's sound, checked in the file as a player decodes it (the
// ffmpeg command line, libebur128 and loudgain, none of them ours), in every format and at every
// loudness target, on real music and on white noise: the decoded true peak at or below -1 dBTP,
// one warning when the target could not be reached, and the loudness fields true to the file.
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "encoder/LameCoder.h"
#include "job/IntroJob.h"
#include "job/IntroLevels.h"

#include "tests/support/QuietView.h"
#include "tests/support/RealMusicDisc.h"
#include "tests/support/ReferenceLoudness.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class TView : public TQuietView {
  public:
    void Warning(const std::string& text) override { warnings.push_back(text); }
    std::vector<std::string> warnings;
};

// The warnings that say the loudness target was not reached.
std::vector<std::string> ShortfallWarnings(const std::vector<std::string>& warnings) {
    std::vector<std::string> found;
    for (const std::string& w : warnings)
        if (w.rfind("Громкость ", 0) == 0)
            found.push_back(w);
    return found;
}

// The number before " LUFS, на" and before " LU ниже" in a shortfall warning.
double FigureBefore(const std::string& text, const std::string& tail) {
    const size_t end = text.find(tail);
    if (end == std::string::npos)
        return NAN;
    const size_t start = text.rfind(' ', end - 1);
    return std::stod(text.substr(start + 1, end - start - 1));
}

// loudgain's reading of a file: its integrated loudness (LUFS), when the program is installed.
std::optional<double> LoudgainLufs(const fs::path& file) {
    if (!fs::exists("/usr/bin/loudgain"))
        return std::nullopt;
    const TCommandResult r = RunCommand("/usr/bin/loudgain", {"-q", "-O", file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // A header line, then: File Loudness Range True_Peak True_Peak_dBTP Reference ...
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    std::vector<std::string> columns;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');)
        columns.push_back(cell);
    EXPECT_GE(columns.size(), 2u) << r.out;
    if (columns.size() < 2)
        return std::nullopt;
    return std::stod(columns[1]);
}

std::map<std::string, std::string> LoudnessFields(const fs::path& file) {
    TagLib::FileRef ref(file.c_str());
    std::map<std::string, std::string> fields;
    if (ref.isNull())
        return fields;
    const TagLib::PropertyMap properties = ref.file()->properties();
    for (const char* key : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "R128_TRACK_GAIN"})
        if (properties.contains(key))
            fields[key] = properties[key].front().to8Bit(true);
    return fields;
}

// Two tracks of white noise, flat up to the top of the band.
std::shared_ptr<CdTestDrive> NoiseDrive(double seconds) {
    auto drive = std::make_shared<CdTestDrive>();
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.1);
    for (int track = 0; track < 2; ++track) {
        CdTestTrack t;
        for (auto i = static_cast<int64_t>(seconds * 44100 * 2); i > 0; --i) {
            const auto s = static_cast<int16_t>(std::clamp(noise(random), -1.0, 0.99) * 32768);
            t.pcm.push_back(static_cast<uint8_t>(s & 0xFF));
            t.pcm.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        }
        drive->tracks.push_back(std::move(t));
    }
    return drive;
}

class LoudnessJobTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CdUseRealDrives(false);
        request_.workFolder = dir_.string();
        request_.effects.normalize = true;
    }
    void TearDown() override {
        BASS_Free();
        CdInstallTestDrives({});
        ::unsetenv("VOZODAZ_DISC_IMAGES");
    }
    void UseImage(const fs::path& cue) {
        CdInstallTestDrives({});
        ::setenv("VOZODAZ_DISC_IMAGES", cue.c_str(), 1);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    }
    void UseDrive(std::shared_ptr<CdTestDrive> drive) {
        ::unsetenv("VOZODAZ_DISC_IMAGES");
        CdInstallTestDrives({std::move(drive)});
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    }
    fs::path Make(TIntroFormat format, double target) {
        request_.format = format;
        request_.effects.loudnessTarget = target;
        view_ = TView();
        const TIntroFiles files = RunIntroJobCore(request_, view_, lame_);
        EXPECT_FALSE(files.cancelled);
        return files.mp3Path;
    }

    TTempDir tmp_{"loudness-job"};
    const fs::path dir_ = tmp_.Path();
    TIntroRequest request_;
    TView view_;
    TLameCoder lame_;
};

const char* Name(TIntroFormat format) {
    return IntroFormatName(format);
}

} // namespace

// Real music levelled to every target from quiet to hot, crossfaded, in every format: the file
// decodes to a true peak at or below -1 dBTP; a target the limiter keeps the segments from is
// said once, with the segment that fell furthest short; and the loudness the file carries (and
// that the program's measure of a finished file gives, the one every format's fields come from)
// is within 0.1 dB of what independent readers measure on the decoded file.
TEST_F(LoudnessJobTest, EveryFormatKeepsItsTruePeakAndTellsItsLoudnessAtEveryTarget) {
    std::string why;
    const auto cue = RealMusicDisc(3, 6, why, 20);
    if (!cue)
        GTEST_SKIP() << why;
    UseImage(*cue);
    request_.lengthSeconds = 6;
    request_.crossfadeMs = 2000;
    for (const TIntroFormat format : IntroFormats) {
        for (const double target : {-23.0, -18.0, -16.0, -14.0, -11.0, -5.0}) {
            SCOPED_TRACE(std::string(Name(format)) + " at " + std::to_string(target) + " LUFS");
            const fs::path file = Make(format, target);
            const TDecodedLoudness decoded = DecodedLoudness(file.string());
            const double lufs = decoded.reference.integratedLufs;
            EXPECT_LE(decoded.reference.truePeakDbtp, -1.0);

            // The program's own measure of the finished file, and the fields it wrote from it.
            const TIntroLevels levels = MeasureIntroFile(file.string());
            ASSERT_TRUE(levels.loudness);
            EXPECT_NEAR(levels.loudness->integrated, lufs, 0.1);
            if (const auto loudgain = LoudgainLufs(file)) {
                EXPECT_NEAR(levels.loudness->integrated, *loudgain, 0.1) << "loudgain";
            }
            // (Opus carries no peak, and the program hears it resampled to 44.1 kHz.)
            if (format != TIntroFormat::Opus) {
                EXPECT_NEAR(20 * std::log10(levels.loudness->peak / decoded.samplePeak), 0, 0.1);
            }
            const auto fields = LoudnessFields(file);
            if (format == TIntroFormat::Opus) {
                EXPECT_NEAR(std::stoi(fields.at("R128_TRACK_GAIN")) / 256.0, -23 - lufs, 0.1);
            } else if (format != TIntroFormat::Aac) {
                EXPECT_NEAR(std::stod(fields.at("REPLAYGAIN_TRACK_GAIN")), -18 - lufs, 0.1);
                EXPECT_NEAR(20 * std::log10(std::stod(fields.at("REPLAYGAIN_TRACK_PEAK")) /
                                            decoded.samplePeak),
                            0, 0.1);
            }

            // A shortfall is said once; an intro that reached its target says nothing.
            const auto warned = ShortfallWarnings(view_.warnings);
            EXPECT_LE(warned.size(), 1u);
            if (lufs < target - 1.0) {
                EXPECT_EQ(warned.size(), 1u) << "the intro came to " << lufs << " LUFS";
            }
            if (target <= -18) {
                EXPECT_TRUE(warned.empty());
            }
            if (!warned.empty()) {
                const double quietest = FigureBefore(warned[0], " LUFS, на");
                const double shortfall = FigureBefore(warned[0], " LU ниже");
                EXPECT_NEAR(target - quietest, shortfall, 0.051) << warned[0];
                EXPECT_GE(shortfall, 0.5) << warned[0];
                // The quietest segment is no louder than the intro as a whole.
                EXPECT_LE(quietest, lufs + 1.0) << warned[0];
            }
            fs::remove(file);
        }
    }
}

// White noise at -5 LUFS, the hardest case for a limiter and a lossy codec: no format's decoded
// file goes above -1 dBTP, the lossless one included, and the shortfall is said.
TEST_F(LoudnessJobTest, WhiteNoiseAtTheHottestTargetStaysUnderTheCeilingInEveryFormat) {
    UseDrive(NoiseDrive(4));
    request_.lengthSeconds = 4;
    for (const TIntroFormat format : IntroFormats) {
        SCOPED_TRACE(Name(format));
        const fs::path file = Make(format, -5);
        const TDecodedLoudness decoded = DecodedLoudness(file.string());
        EXPECT_LE(decoded.reference.truePeakDbtp, -1.0);
        EXPECT_LT(decoded.samplePeak, 1.0) << "nothing clips";
        EXPECT_EQ(ShortfallWarnings(view_.warnings).size(), 1u);
        fs::remove(file);
    }
}
