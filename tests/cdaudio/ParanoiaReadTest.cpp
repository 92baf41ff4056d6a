// The paranoia reader over a disc image whose source is wrapped so that chosen sectors fail or
// come back different: what paranoia sets right, what it skips and reports, and a source that
// stops answering.

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "tests/cdaudio/TestDisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

constexpr DWORD Fail = 0xFFFFFFFF;
constexpr uint32_t Sector = TestDiscSignal::BytesPerSector;
constexpr uint32_t TrackSectors = 300;

// FailWhole: a read that reaches a failing sector fails whole, as a drive's command does at a
// medium error. FailThenDiffer: the first of the sectors fails on its first read, the others come
// back different on theirs. Shifted: every read but those from the track's start lands a few
// frames off (a drive's jitter).
enum class Fault { None, FailOnce, FailThenDiffer, FailAlways, FailWhole, DeadSource, Shifted };

// The source seen through the faults: a read that reaches a failing sector stops before it.
class FaultySource {
  public:
    FaultySource(Fault fault, std::set<int32_t> sectors) : fault_(fault), sectors_(sectors) {}

    long operator()(int32_t sector, long count, uint8_t* buffer, const CdSourceRead& read) {
        ++reads_;
        if (fault_ == Fault::DeadSource) {
            return -1;
        }
        // Within the track, whose end the image's reads do not pass.
        if (fault_ == Fault::Shifted && sector > 0 && sector + count + 1 < int32_t{TrackSectors} &&
            buffer != nullptr) {
            const int shift = reads_ % 13 - 6;
            std::vector<uint8_t> wide(size_t(count + 2) * Sector);
            // The source gives at most a command's worth at a time.
            for (long have = 0; have < count + 2;) {
                const long got = read(sector - 1 + int32_t(have), count + 2 - have,
                                      wide.data() + size_t(have) * Sector);
                if (got <= 0) {
                    return -1;
                }
                have += got;
            }
            std::memcpy(buffer, wide.data() + Sector + shift * 4, size_t(count) * Sector);
            return count;
        }
        const bool failOnce = fault_ == Fault::FailOnce || fault_ == Fault::FailThenDiffer;
        for (int32_t s = sector; s < sector + count; ++s) {
            if (sectors_.count(s) == 0 ||
                (fault_ == Fault::FailThenDiffer && s != *sectors_.begin())) {
                continue;
            }
            const int seen = seen_[s]++;
            if (fault_ == Fault::FailWhole) {
                return -1;
            }
            if (fault_ == Fault::FailAlways || (failOnce && seen == 0)) {
                const long before = s - sector;
                return before > 0 ? read(sector, before, buffer) : -1;
            }
        }
        const long got = read(sector, count, buffer);
        if (fault_ == Fault::FailThenDiffer && buffer != nullptr) {
            for (int32_t s = sector; s < sector + got; ++s) {
                if (s != *sectors_.begin() && sectors_.count(s) != 0 && !changed_.count(s)) {
                    changed_.insert(s);
                    uint8_t* bytes = buffer + size_t(s - sector) * Sector;
                    for (uint32_t b = 0; b < Sector; b += 7) {
                        bytes[b] ^= 0x5A;
                    }
                }
            }
        }
        return got;
    }

    int Reads() const { return reads_; }

  private:
    Fault fault_;
    std::set<int32_t> sectors_;
    std::map<int32_t, int> seen_;
    std::set<int32_t> changed_;
    int reads_ = 0;
};

std::set<int32_t> Range(int32_t first, int32_t last) {
    std::set<int32_t> sectors;
    for (int32_t s = first; s <= last; ++s) {
        sectors.insert(s);
    }
    return sectors;
}

class ParanoiaReadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CdUseRealDrives(false);
        CdInstallTestDrives({});
        WriteDisc(0, 0);
        CdReadImagesThroughParanoia(true);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
    }
    // Noise, not make-test-disc's tones: a tone repeats every few hundred samples, and paranoia
    // can take a re-read shifted by whole periods for a match once a fault makes it look. Silent
    // (all zero) from sector silenceFirst up to silenceEnd.
    void WriteDisc(int32_t silenceFirst, int32_t silenceEnd) {
        uint32_t state = 12345;
        bin_.resize(size_t{TrackSectors + 50} * Sector);
        for (auto& byte : bin_) {
            state = state * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(state >> 24);
        }
        std::fill(bin_.begin() + silenceFirst * Sector, bin_.begin() + silenceEnd * Sector, 0);
        folder_.Write("noise.bin", std::string(bin_.begin(), bin_.end()));
        const std::string cue = folder_.Write(
            "noise.cue", "FILE \"noise.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n");
        SetDiscImages(cue);
    }
    void TearDown() override {
        CdSetSourceFilter({});
        BASS_Free();
        ClearDiscImages();
        CdUseRealDrives(true);
        CdReadImagesThroughParanoia(false);
    }

    TestDiscFolder folder_;
    std::vector<uint8_t> bin_;
};

TEST_F(ParanoiaReadTest, FaultsAreSetRightOrSkippedAndReported) {
    struct Case {
        const char* name;
        Fault fault;
        std::set<int32_t> sectors;
        bool exact;         // the track's bytes come out right
        bool readErrors;    // failed reads are counted
        bool corrections;   // re-reads that disagreed were set right
        int32_t skipSector; // where the skip report starts, -1 for none
    };
    const Case cases[] = {
        {"clean", Fault::None, {}, true, false, false, -1},
        // The reads overlap, and are put in place by their overlap.
        {"reads land off", Fault::Shifted, {}, true, false, true, -1},
        // In the first block (paranoia has nothing yet to verify against) the reader retries
        // itself: a sector that reads on the second try needed no correction.
        {"fails on the first read", Fault::FailOnce, {120}, true, true, false, -1},
        // And so on for the rest of the track once trouble came that early.
        {"two sectors fail on the first read", Fault::FailOnce, {3, 200}, true, true, false, -1},
        // A clean read is read once; from the first trouble on, every sector is verified against
        // a second read, so that a read that comes back different is set right.
        {"differs on the first read after a failed one",
         Fault::FailThenDiffer,
         {30, 140},
         true,
         true,
         true,
         -1},
        {"never readable", Fault::FailAlways, {180}, false, true, true, 180},
        // Before paranoia has any audio to go on: the reader retries and skips the sector itself.
        {"the track's first sector never reads", Fault::FailAlways, {0}, false, true, false, 0},
        {"its first two sectors never read", Fault::FailWhole, {0, 1}, false, true, false, 0},
        // Paranoia, verifying from the first failed read on, sets right where its re-reads meet
        // the unreadable stretch.
        {"a scratch where whole reads fail", Fault::FailWhole, Range(180, 200), false, true, true,
         180},
    };
    const std::vector<uint8_t> expected(bin_.begin(), bin_.begin() + TrackSectors * Sector);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultySource source(c.fault, c.sectors);
        CdSetSourceFilter(std::ref(source));
        const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
        ASSERT_NE(stream, 0u);
        std::vector<uint8_t> pcm(expected.size() + 1);
        // One read across the track's end delivers the track and no more.
        ASSERT_EQ(BASS_ChannelGetData(stream, pcm.data(), static_cast<DWORD>(pcm.size())),
                  expected.size());
        pcm.pop_back();
        CdReadReport report;
        ASSERT_TRUE(CdGetReadReport(stream, report));
        EXPECT_EQ(report.readErrors > 0, c.readErrors) << report.readErrors;
        EXPECT_EQ(report.corrections > 0, c.corrections) << report.corrections;
        if (c.exact) {
            EXPECT_TRUE(pcm == expected);
            EXPECT_TRUE(report.skips.empty());
        } else {
            ASSERT_FALSE(report.skips.empty());
            const auto& skip = report.skips.front();
            EXPECT_LE(skip.position, QWORD{Sector} * c.skipSector);
            // The skips cover every bad sector.
            const auto& last = report.skips.back();
            EXPECT_GE(last.position + last.bytes, QWORD{Sector} * (*c.sectors.rbegin() + 1));
            // The audio before the skips and well after them is untouched.
            const auto bad = static_cast<size_t>(skip.position);
            EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + bad, expected.begin()));
            const size_t after = static_cast<size_t>(last.position + last.bytes) + 40 * Sector;
            EXPECT_TRUE(std::equal(pcm.begin() + after, pcm.end(), expected.begin() + after));
        }
        EXPECT_EQ(BASS_ChannelGetData(stream, pcm.data(), Sector), 0u);
        BASS_StreamFree(stream);
        CdSetSourceFilter({});
    }
    CdReadReport unknown;
    EXPECT_FALSE(CdGetReadReport(12345, unknown));
}

// Reads that land off are put in place wherever the stream starts (chained from the track's start,
// which a drive finds exactly), also after silence, where a sector's samples fit any place: the
// track comes out as it is, or the stretch whose place could not be made sure is reported.
TEST_F(ParanoiaReadTest, ReadsThatLandOffArePlacedFromAnywhere) {
    struct Case {
        const char* name;
        int32_t silenceFirst, silenceEnd; // silent sectors
        uint32_t from;                    // the sector the stream starts at
        bool exact;                       // else exact or reported as not sure
    };
    const Case cases[] = {
        {"from the track's start", 0, 0, 0, true},
        {"from mid-track", 0, 0, 170, true},
        {"from mid-track, then back", 0, 0, 250, true},
        {"silence shorter than a read before an onset", 100, 110, 0, true},
        {"mid-track after a short silence", 100, 110, 130, true},
        {"silence longer than any overlap before an onset", 100, 160, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disc goes in anew.
        BASS_Free();
        WriteDisc(c.silenceFirst, c.silenceEnd);
        ASSERT_NE(BASS_Init(-1, 44100, 32, nullptr, nullptr), 0);
        FaultySource source(Fault::Shifted, {});
        CdSetSourceFilter(std::ref(source));
        const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
        ASSERT_NE(stream, 0u);
        const std::vector<uint8_t> expected(bin_.begin() + c.from * Sector,
                                            bin_.begin() + TrackSectors * Sector);
        std::vector<uint8_t> pcm(expected.size());
        ASSERT_NE(BASS_ChannelSetPosition(stream, QWORD{c.from} * Sector, BASS_POS_BYTE), 0);
        if (c.from == 250) {
            // A stream that reads ahead and comes back (a start mode's look at the music) is
            // chained from what it put in place before.
            ASSERT_EQ(BASS_ChannelGetData(stream, pcm.data(), 40 * Sector), 40 * Sector);
            ASSERT_NE(BASS_ChannelSetPosition(stream, QWORD{c.from} * Sector, BASS_POS_BYTE), 0);
        }
        ASSERT_EQ(BASS_ChannelGetData(stream, pcm.data(), static_cast<DWORD>(pcm.size())),
                  expected.size());
        CdReadReport report;
        ASSERT_TRUE(CdGetReadReport(stream, report));
        EXPECT_TRUE(report.skips.empty());
        if (c.exact || pcm == expected) {
            EXPECT_TRUE(pcm == expected);
            EXPECT_TRUE(report.unsure.empty());
        } else {
            // Named from where the audio goes wrong on (or before).
            ASSERT_FALSE(report.unsure.empty());
            const auto wrong = static_cast<QWORD>(
                std::mismatch(pcm.begin(), pcm.end(), expected.begin()).first - pcm.begin());
            EXPECT_LE(report.unsure.front().position, wrong + QWORD{c.from} * Sector);
        }
        BASS_StreamFree(stream);
        CdSetSourceFilter({});
    }
}

// A stream limited to a segment reads nothing of the source past it (paranoia would read ahead
// by several of its blocks); a read past the limit later still gives the track's bytes.
TEST_F(ParanoiaReadTest, ALimitedStreamReadsNothingPastItsSegment) {
    struct Case {
        const char* name;
        uint32_t from, end; // sectors
        Fault fault;
    };
    const Case cases[] = {
        {"from the track's start", 0, 100, Fault::None},
        {"from mid-track, ending mid-sector", 170, 220, Fault::None},
        {"a drive that lands its reads off", 40, 140, Fault::Shifted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaultySource faults(c.fault, {});
        int32_t furthest = -1;
        CdSetSourceFilter(
            [&](int32_t sector, long count, uint8_t* buffer, const CdSourceRead& read) {
                const long got = faults(sector, count, buffer, read);
                if (buffer != nullptr && got > 0)
                    furthest = std::max(furthest, sector + static_cast<int32_t>(got) - 1);
                return got;
            });
        const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
        ASSERT_NE(stream, 0u);
        // Ending half-way into its last sector.
        const QWORD end = QWORD{c.end} * Sector - Sector / 2;
        ASSERT_NE(BASS_ChannelSetPosition(stream, QWORD{c.from} * Sector, BASS_POS_BYTE), 0);
        ASSERT_TRUE(CdLimitStreamReads(stream, end));
        std::vector<uint8_t> pcm(static_cast<size_t>(end - QWORD{c.from} * Sector));
        ASSERT_EQ(BASS_ChannelGetData(stream, pcm.data(), static_cast<DWORD>(pcm.size())),
                  pcm.size());
        EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), bin_.begin() + c.from * Sector));
        // The sector the segment ends in, and the one after it that a read landing early needs.
        EXPECT_LE(furthest, static_cast<int32_t>(c.end) + 1);
        EXPECT_GE(furthest, static_cast<int32_t>(c.end) - 1);
        // On past the limit: the rest of the track as it is.
        std::vector<uint8_t> more(40 * Sector);
        ASSERT_EQ(BASS_ChannelGetData(stream, more.data(), static_cast<DWORD>(more.size())),
                  more.size());
        EXPECT_TRUE(std::equal(more.begin(), more.end(), bin_.begin() + static_cast<long>(end)));
        BASS_StreamFree(stream);
        CdSetSourceFilter({});
    }
}

TEST_F(ParanoiaReadTest, ASourceThatStopsAnsweringFailsTheReadSoon) {
    FaultySource source(Fault::DeadSource, {});
    CdSetSourceFilter(std::ref(source));
    const HSTREAM stream = BASS_CD_StreamCreate(0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    std::vector<uint8_t> pcm(100000);
    EXPECT_EQ(BASS_ChannelGetData(stream, pcm.data(), 100000), Fail);
    // Given up after a bounded number of tries, and for good.
    EXPECT_LT(source.Reads(), 200);
    const int reads = source.Reads();
    EXPECT_EQ(BASS_ChannelGetData(stream, pcm.data(), 100000), Fail);
    EXPECT_EQ(source.Reads(), reads);
    BASS_StreamFree(stream);
}

} // namespace
