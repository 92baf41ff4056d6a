#include "job/IntroJob.h"

#include "audio/AutoStart.h"
#include "audio/ChorusStart.h"
#include "audio/Crossfade.h"
#include "audio/Fades.h"
#include "audio/Leveller.h"
#include "audio/Loudness.h"
#include "audio/MusicFeatures.h"
#include "audio/SoundStart.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "encoder/LameCoder.h"
#include "formats/AvCoder.h"
#include "job/EncodingStage.h"
#include "job/IntroFile.h"
#include "job/IntroLevels.h"
#include "job/IntroShare.h"
#include "job/IntroTitles.h"
#include "job/IntroTotal.h"
#include "job/TrackStream.h"
#include "tags/Cover.h"
#include "tags/FinishedFile.h"
#include "tags/IntroMetadata.h"
#include "tags/IntroTag.h"
#include "tags/LoudnessTag.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "platform/Translate.h"
#include "wave/WaveFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Texts shown to the user, translated through the front end's hook.
const char* const Context = "IntroJob";
const char* const WaitingText = TR_NOOP("IntroJob", "Ожидание");
const char* const DoneText = "OK";
const char* const CapturingText = TR_NOOP("IntroJob", "Захват дорожки ");
// The format of the intro's WAV file.
constexpr bool IntroStereo = true;
constexpr uint32_t IntroSampleRate = 44100;
constexpr uint16_t IntroBitsPerSample = 16;

const char* const BadTrackCountText = TR_NOOP("IntroJob", "Не удалось прочитать оглавление диска");

const char* const TempTag = IntroTempTag;

// A drive's description for an error, or its number if it has none.
std::string DriveName(DWORD drive) {
    const char* description = BASS_CD_GetDriveDescription(drive);
    return description != nullptr ? description : IntToStr(int64_t{drive});
}

// text, then why the drive cannot be read when it can tell (its tray was opened, the disc taken
// out, the device is gone). Asked with no stream of the drive open, so the drive's present state
// answers.
// readyReason: why, when the drive itself is ready.
Exception DriveError(DWORD drive, const std::string& text, const std::string& readyReason = {}) {
    CdSettleDrive(drive);
    const CdDriveStatus status = CdGetDriveStatus(drive);
    if (status.state == CdState::Ready || status.reason.empty())
        return Exception(readyReason.empty() ? text : text + ": " + readyReason);
    return Exception(text + ": " + status.reason);
}

// The error of a track whose reading failed at position (bytes into the track); failedInARow:
// the reads of the disc that failed in a row before the reader gave up (0: it did not).
Exception TrackReadError(DWORD drive, int64_t track, int64_t position, uint32_t failedInARow) {
    return DriveError(
        drive,
        FormatText(Translate("IntroJob", "Ошибка чтения дорожки %1 на %2 (привод %3)"),
                   {IntToStr(track), TrackTime(position), DriveName(drive)}),
        failedInARow == 0
            ? std::string()
            : FormatText(
                  Translate("IntroJob", "диск здесь не читается: %1 чтений подряд не удались"),
                  {IntToStr(failedInARow)}));
}

// What the capture stage made.
struct TCapture {
    std::vector<TCapturedSegment> segments;
    int64_t bytes = 0;      // sample bytes in the WAV file
    bool cancelled = false; // the user cancelled before every track was read
    // With levelling: the loudness each segment came to, by track number (minus infinity: a
    // silent segment, left alone).
    std::vector<std::pair<int, double>> levelled;
};

// The error of a disc that is gone or can no longer be read while the job reads it.
Exception DiscGoneError(DWORD drive) {
    return DriveError(
        drive, FormatText(Translate("IntroJob", "Диск извлечён или перестал читаться: захват "
                                                "прерван (привод %1)"),
                          {DriveName(drive)}));
}

// What tells the disc a job reads from another: its track count and, where the drive gives it,
// its table of contents (where every track and the lead-out lie).
struct TDiscIdentity {
    DWORD tracks = 0;
    std::optional<CdDiscLayout> layout;
};

TDiscIdentity DiscIdentityOf(DWORD drive, DWORD tracks) {
    TDiscIdentity disc{tracks, std::nullopt};
    CdDiscLayout layout;
    if (BASS_CD_GetDiscLayout(drive, &layout))
        disc.layout = std::move(layout);
    return disc;
}

enum class TDiscNow { Same, Gone, Another };

// Asks the drive afresh, with none of its streams open, whether it still holds the disc the job
// began with: the same disc, none that can be read, or another (even one put in so fast that the
// drive never reported it missing).
TDiscNow DiscNow(DWORD drive, const TDiscIdentity& disc) {
    CdSettleDrive(drive);
    const DWORD count = BASS_CD_GetTracks(drive);
    if (static_cast<int32_t>(count) < 0)
        return TDiscNow::Gone;
    const TDiscIdentity now = DiscIdentityOf(drive, count);
    if (disc.layout && !now.layout)
        return TDiscNow::Gone;
    if (now.tracks != disc.tracks || (disc.layout && *now.layout != *disc.layout))
        return TDiscNow::Another;
    return TDiscNow::Same;
}

Exception AnotherDiscError(DWORD drive) {
    return Exception(
        FormatText(Translate("IntroJob", "В приводе %1 теперь другой диск: захват прерван"),
                   {DriveName(drive)}));
}

// Ends the job unless the drive still holds the disc it began with: a disc taken out or unreadable
// with the drive's reason, another disc so that an intro never mixes two discs or carries one
// disc's titles over another's audio.
void CheckSameDisc(DWORD drive, const TDiscIdentity& disc) {
    switch (DiscNow(drive, disc)) {
    case TDiscNow::Same:
        return;
    case TDiscNow::Gone:
        throw DiscGoneError(drive);
    case TDiscNow::Another:
        throw AnotherDiscError(drive);
    }
}

// The error of a read of track n that failed at position (bytes into the track): the first audio
// that could not be had, as the read of one block fails whole, from where it began. A read that
// failed because another disc went in says so. Lets go of the stream first, so that the drive's
// present state answers.
Exception StreamReadError(DWORD drive, const TDiscIdentity& disc, TTrackStream& stream, int64_t n,
                          int64_t position) {
    CdReadReport report;
    const uint32_t failed =
        CdGetReadReport(stream.Handle(), report) ? report.gaveUpAfterFailures : 0;
    stream.Free();
    if (DiscNow(drive, disc) == TDiscNow::Another)
        return AnotherDiscError(drive);
    return TrackReadError(drive, n, position, failed);
}

// Whether the disc's table of contents makes track a data track, which has no audio to give (a
// drive without a table of contents to give: whether it has no length).
bool IsDataTrack(DWORD drive, const TDiscIdentity& disc, DWORD track) {
    if (disc.layout)
        return track < disc.layout->tracks.size() && !disc.layout->tracks[track].audio;
    return BASS_CD_GetTrackLength(drive, track) == 0xFFFFFFFF;
}

// A total length for the capture: the total in frames, the overlap of every join, and what every
// track of the disc can give (a track the plan leaves out, a data track: nothing).
struct TTotalPlan {
    int64_t totalFrames = 0;
    int64_t overlapFrames = 0;
    std::vector<TTotalTrack> tracks; // entry i for track i + 1
    bool shared = false;             // some track takes a share, not its own length
    // What the joins read so far overlapped beyond the common overlap (joins on the beat): the
    // total the tracks left share grows by as much.
    int64_t joinsLonger = 0;
};

// Whether no track after this one takes a share of the total.
bool LastSharing(const TTotalPlan& plan, DWORD track) {
    return std::none_of(plan.tracks.begin() + track + 1, plan.tracks.end(),
                        [](const TTotalTrack& t) { return t.available > 0 && !t.frames; });
}

// The longest a join on the beat may overlap: a bar of the slowest music and half a beat more
// than the common overlap, with a downbeat a bar into the segment.
int64_t LongestBeatJoin(int crossfadeMs) {
    return audio::FramesOfMs(crossfadeMs) + audio::FramesOfMs(4500);
}

// What every track can give from where its segment starts, by the table of contents: from its own
// start or the offset to its end; with the start modes that pick the part from the whole track,
// all of it. (Where the sound starts after the offset, the track gives less and the capture
// shares the rest anew.)
TTotalPlan TotalPlanOf(const TIntroRequest& request, const std::vector<TTrackChoice>& choices,
                       const TDiscIdentity& disc, int64_t startOffset) {
    TTotalPlan plan;
    plan.totalFrames = int64_t{request.totalSeconds} * audio::SampleRate;
    plan.overlapFrames = request.crossfadeMs > 0 ? audio::FramesOfMs(request.crossfadeMs) : 0;
    plan.tracks.resize(disc.tracks);
    const bool wholeTrack = request.startMode == audio::TStartMode::Auto ||
                            request.startMode == audio::TStartMode::Chorus;
    for (DWORD track = 0; track < disc.tracks; ++track) {
        const TTrackChoice choice = track < choices.size() ? choices[track] : TTrackChoice{};
        if (!choice.included || IsDataTrack(request.drive, disc, track))
            continue;
        const DWORD length = BASS_CD_GetTrackLength(request.drive, track);
        if (length == 0xFFFFFFFF)
            continue;
        const int64_t frames = static_cast<int64_t>(length) / audio::BytesPerFrame;
        const int64_t start = choice.startFrame ? *choice.startFrame
                              : wholeTrack      ? 0
                                                : startOffset / audio::BytesPerFrame;
        plan.tracks[track] = {std::max<int64_t>(frames - start, 0), choice.frames};
        plan.shared = plan.shared || !choice.frames;
    }
    return plan;
}

// "1.66": frames as seconds with two decimals, rounded down.
std::string SecondsOf(int64_t frames) {
    const int64_t hundredths = frames * 100 / audio::SampleRate;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100));
    return text;
}

// Refuses a total that would give a segment under MinTotalShareSeconds, saying what it gives.
void CheckTotal(const TIntroRequest& request, const TTotalPlan& plan) {
    const auto share = EvenShare(plan.totalFrames, plan.overlapFrames, plan.tracks);
    if (!share || *share >= int64_t{MinTotalShareSeconds} * audio::SampleRate)
        return;
    const auto sharing =
        std::count_if(plan.tracks.begin(), plan.tracks.end(),
                      [](const TTotalTrack& t) { return t.available > 0 && !t.frames; });
    throw Exception(FormatText(
        Translate("IntroJob", "Общая длина %1 с слишком мала: при делении на дорожки (%2) "
                              "каждой досталось бы %3 с, а отрезок должен длиться не меньше %4 с"),
        {IntToStr(request.totalSeconds), IntToStr(static_cast<int64_t>(sharing)), SecondsOf(*share),
         IntToStr(int64_t{MinTotalShareSeconds})}));
}

// The error of an audio track whose stream does not open, with the drive's reason.
Exception TrackOpenError(DWORD drive, int64_t track) {
    const std::string text =
        FormatText(Translate("IntroJob", "Дорожка %1 не открывается для чтения (привод %2)"),
                   {IntToStr(track), DriveName(drive)});
    const std::string why = CdStreamFailure(drive);
    if (!why.empty())
        return Exception(text + ": " + why);
    return DriveError(drive, text);
}

// What the capture is expected to give: the total, or every track's segment whole. Tracks too
// short for theirs give less, the joins' overlaps take some off.
int64_t ExpectedIntroBytes(const std::vector<TTrackChoice>& choices,
                           const std::optional<TTotalPlan>& total, int64_t segmentBytes) {
    if (total)
        return total->totalFrames * audio::BytesPerFrame;
    int64_t bytes = 0;
    for (const TTrackChoice& choice : choices)
        if (choice.included)
            bytes += choice.frames ? *choice.frames * audio::BytesPerFrame : segmentBytes;
    return bytes;
}

// Capture stage: the segments of all tracks into the WAV file, and what the WAV gets to the
// encoding stage too when there is one.
TCapture CaptureSegments(const TIntroRequest& request, TProgressView& view,
                         const std::string& wavPath, int64_t startOffset, int64_t endOffset,
                         const std::vector<TTrackChoice>& choices, const TDiscIdentity& disc,
                         std::optional<TTotalPlan> total, const std::string& previewWavPath,
                         TEncodingStage* encoding) {
    std::vector<uint8_t> buffer(IntroReadSize);
    TCapture capture;
    // With effects or overlapping joins, a segment is gathered here whole (at most 100 s,
    // 17.6 MB), changed, then written; without, every read goes straight to the file.
    const bool crossfade = request.crossfadeMs > 0;
    const bool gather = request.effects.Active() || crossfade;
    std::vector<int16_t> segment;
    if (gather)
        segment.reserve(static_cast<size_t>(
            std::clamp<int64_t>(endOffset - startOffset, 0, 100 * BytesPerSecond) / 2));
    {
        TWaveFileWriter writer(wavPath, IntroStereo, IntroSampleRate, IntroBitsPerSample);
        // For previews: every segment as it sounds before its fades and joins, one after another.
        std::optional<TWaveFileWriter> previewWriter;
        if (!previewWavPath.empty())
            previewWriter.emplace(previewWavPath, IntroStereo, IntroSampleRate, IntroBitsPerSample);
        auto toIntro = [&](const void* data, int64_t bytes) {
            writer.WriteData(data, static_cast<int32_t>(bytes));
            if (encoding && !encoding->Add(static_cast<const uint8_t*>(data), bytes, view))
                capture.cancelled = true;
        };
        auto keepForPreview = [&](const void* data, int64_t bytes) {
            if (previewWriter)
                previewWriter->WriteData(data, static_cast<int32_t>(bytes));
        };
        // Overlapping joins: the mixer holds back the end of the intro so far, the overlap and
        // the fade-out at most. Its limiter keeps a normalized intro's ceiling, and else keeps
        // the mix from clipping.
        std::optional<audio::TCrossfade> mixer;
        // The last segment that gave something: its track's analysis (joins on the beat), where
        // it ends in its track, and its frames.
        struct TJoined {
            std::shared_ptr<const audio::TTrackAnalysis> analysis;
            int64_t end = 0;
            int64_t frames = 0;
        } joined;
        if (crossfade)
            mixer.emplace(request.crossfadeMs, request.effects.fadeInMs, request.effects.fadeOutMs,
                          request.effects.normalize ? audio::LimiterCeilingDbtp : 0.0,
                          [&](std::span<const int16_t> pcm) {
                              toIntro(pcm.data(), static_cast<int64_t>(pcm.size() * 2));
                          });
        // The modes that analyse whole tracks join on the beat, which may overlap longer.
        if (mixer && (request.startMode == audio::TStartMode::Auto ||
                      request.startMode == audio::TStartMode::Chorus))
            mixer->AllowOverlaps(LongestBeatJoin(request.crossfadeMs));
        auto write = [&](const uint8_t* data, int64_t bytes) {
            if (!gather) {
                toIntro(data, bytes);
                keepForPreview(data, bytes);
                return;
            }
            const size_t at = segment.size();
            segment.resize(at + static_cast<size_t>(bytes) / 2);
            std::memcpy(segment.data() + at, data, static_cast<size_t>(bytes) / 2 * 2);
        };
        // The modes that analyse the music without its library cut as if there were none: the
        // user is told once, before the first track that would have been analysed.
        bool analysisWarned = false;
        auto warnAnalysis = [&] {
            if (analysisWarned || (request.startMode != audio::TStartMode::Auto &&
                                   request.startMode != audio::TStartMode::Chorus))
                return;
            analysisWarned = true;
            if (const std::string problem = audio::MusicLibraryProblem(); !problem.empty())
                view.Warning(FormatText(
                    Translate("IntroJob", "Анализ музыки недоступен, отрезки взяты без него: %1"),
                    {problem}));
        };
        for (DWORD track = 0; track < disc.tracks; ++track) {
            if (view.CancelRequested()) {
                capture.cancelled = true;
                break;
            }
            const int64_t n = static_cast<int64_t>(track) + 1;
            // A track the plan leaves out is not opened at all.
            const TTrackChoice choice = track < choices.size() ? choices[track] : TTrackChoice{};
            if (!choice.included)
                continue;
            view.SetGrabPosition(static_cast<int>(n));
            view.SetGrabText(Translate(Context, CapturingText) + IntToStr(n) + "/" +
                             std::to_string(disc.tracks));
            // Every track comes off the disc the job began with.
            CheckSameDisc(request.drive, disc);
            TTrackStream stream(request.drive, track);
            if (stream.Handle() == 0) {
                if (view.CancelRequested()) {
                    capture.cancelled = true;
                    break;
                }
                // A disc gone or changed since the look above has no stream: its fresh state
                // tells. A data track (by the table of contents) has no audio and adds nothing;
                // an audio track that does not open is an error, never a track left out.
                CheckSameDisc(request.drive, disc);
                if (IsDataTrack(request.drive, disc, track))
                    continue;
                throw TrackOpenError(request.drive, n);
            }
            // With a total, the track's share of what the tracks before it left (the joins so
            // far overlapping by what they did).
            int64_t segmentBytes = total ? ShareTotal(total->totalFrames + total->joinsLonger,
                                                      total->overlapFrames, total->tracks)
                                                   .frames[track] *
                                               audio::BytesPerFrame
                                   : choice.frames ? *choice.frames * audio::BytesPerFrame
                                                   : endOffset - startOffset;
            int64_t segmentStart = startOffset;
            std::shared_ptr<const audio::TTrackAnalysis> analysis;
            std::optional<int64_t> joinOverlap;
            if (choice.startFrame)
                segmentStart = *choice.startFrame * audio::BytesPerFrame;
            else if (request.startMode != audio::TStartMode::Offset) {
                warnAnalysis();
                const TStartSearch search = FindSegmentStart(
                    request.startMode, view, stream.Handle(), buffer, startOffset, segmentBytes);
                if (search.failedAt && !view.CancelRequested())
                    throw StreamReadError(request.drive, disc, stream, n, *search.failedAt);
                segmentStart = search.start;
                analysis = search.analysis;
                // Cut on the bar: an own length or the last share of a total stays exact.
                if (search.length && !choice.frames) {
                    const bool last = total && LastSharing(*total, track);
                    if (!last)
                        segmentBytes = *search.length;
                    else if (!crossfade)
                        segmentStart =
                            audio::ExactBarCut(*analysis, segmentStart / audio::BytesPerFrame,
                                               segmentBytes / audio::BytesPerFrame)
                                .start *
                            audio::BytesPerFrame;
                }
                // A join on the beat: the incoming downbeat on an outgoing beat.
                if (mixer && analysis && joined.analysis) {
                    const int64_t frames = segmentBytes / audio::BytesPerFrame;
                    joinOverlap = audio::BeatOverlap(
                        joined.analysis.get(), joined.end, analysis.get(),
                        segmentStart / audio::BytesPerFrame,
                        total ? total->overlapFrames : audio::FramesOfMs(request.crossfadeMs),
                        std::min(
                            {LongestBeatJoin(request.crossfadeMs), joined.frames / 2, frames / 2}));
                    // The last share of a total takes what its join overlaps beyond the common
                    // overlap, so that the intro keeps its length.
                    if (total && LastSharing(*total, track))
                        segmentBytes += (*joinOverlap - std::min({total->overlapFrames,
                                                                  joined.frames / 2, frames / 2})) *
                                        audio::BytesPerFrame;
                }
            }
            const int64_t segmentEnd = segmentStart + segmentBytes;
            BASS_ChannelSetPosition(stream.Handle(), static_cast<QWORD>(segmentStart),
                                    BASS_POS_BYTE);
            // The drive reads the segment and nothing after it.
            CdLimitStreamReads(stream.Handle(), static_cast<QWORD>(segmentEnd));
            int64_t trackPosition = segmentStart;
            segment.clear();
            // A segment cut on the bar may be longer than the one asked: its room is made anew,
            // before it is filled, rather than doubled while it is.
            if (gather && segment.capacity() < static_cast<size_t>(segmentBytes / 2)) {
                std::vector<int16_t>().swap(segment);
                segment.reserve(static_cast<size_t>(segmentBytes / 2));
            }
            int64_t written = 0;
            for (;;) {
                view.ProcessMessages();
                if (view.CancelRequested()) {
                    capture.cancelled = true;
                    break;
                }
                // No further than the segment: a drive reads nothing the intro does not take.
                if (trackPosition >= segmentEnd)
                    break;
                const auto count = static_cast<int32_t>(BASS_ChannelGetData(
                    stream.Handle(), buffer.data(),
                    static_cast<DWORD>(std::clamp<int64_t>(segmentEnd - trackPosition,
                                                           audio::BytesPerFrame, IntroReadSize))));
                if (count == 0)
                    break;
                if (count < 0 && view.CancelRequested()) {
                    // The read was waiting for the drive when the user cancelled.
                    capture.cancelled = true;
                    break;
                }
                if (count < 0)
                    throw StreamReadError(request.drive, disc, stream, n, trackPosition);
                if (trackPosition + count > segmentEnd) {
                    const int64_t rest = segmentEnd - trackPosition;
                    if (rest > 0) {
                        write(buffer.data(), rest);
                        written += rest;
                    }
                    break;
                }
                write(buffer.data(), count);
                written += count;
                trackPosition += count;
                if (capture.cancelled)
                    break;
            }
            // Audio that could not be read within the segment went into the intro as silence (or
            // unverified): the user is told where and how much. Audio whose place in the track
            // could not be made sure (a drive that lands its reads off) may be a few samples off:
            // the user is told from where.
            CdReadReport report;
            const auto within = [&](const CdReadReport::Skip& stretch) {
                const auto first = static_cast<int64_t>(stretch.position);
                const auto end = static_cast<int64_t>(stretch.position + stretch.bytes);
                return first < segmentStart + written && end > segmentStart;
            };
            if (CdGetReadReport(stream.Handle(), report)) {
                for (const CdReadReport::Skip& skip : report.skips)
                    if (within(skip))
                        view.Warning(FormatText(
                            Translate("IntroJob", "Дорожка %1, %2: не читается, пропущено %3 мс"),
                            {IntToStr(n), TrackTime(static_cast<int64_t>(skip.position)),
                             IntToStr(static_cast<int64_t>(skip.bytes) * 1000 / BytesPerSecond)}));
                for (const CdReadReport::Skip& unsure : report.unsure)
                    if (within(unsure))
                        view.Warning(FormatText(
                            Translate("IntroJob", "Дорожка %1, %2: место звука не удалось "
                                                  "проверить (привод сбивается), возможен сдвиг "
                                                  "на несколько сэмплов"),
                            {IntToStr(n), TrackTime(std::max(static_cast<int64_t>(unsure.position),
                                                             segmentStart))}));
            }
            if (capture.cancelled)
                break;
            int64_t overlap = 0;
            std::optional<audio::TLevelResult> level;
            if (gather && !segment.empty()) {
                // The levelling first: a preview keeps the segment as levelled, before the
                // intro's fades and joins.
                if (request.effects.normalize)
                    level = audio::NormalizeLoudness(segment, request.effects.loudnessTarget);
                keepForPreview(segment.data(), static_cast<int64_t>(segment.size() * 2));
                if (mixer) {
                    overlap = mixer->Add(segment, joinOverlap);
                } else {
                    audio::ApplyFades(segment, request.effects.fadeInMs, request.effects.fadeOutMs);
                    toIntro(segment.data(), static_cast<int64_t>(segment.size() * 2));
                }
            }
            if (level)
                capture.levelled.emplace_back(static_cast<int>(n), level->achievedLufs);
            capture.segments.push_back({static_cast<int>(n), segmentStart / audio::BytesPerFrame,
                                        written / audio::BytesPerFrame, overlap});
            capture.bytes += written - overlap * audio::BytesPerFrame;
            // What the track gave is what it gives: the tracks after it share the rest, less what
            // its join overlapped beyond the common overlap.
            const int64_t writtenFrames = written / audio::BytesPerFrame;
            if (total) {
                total->tracks[track] = {writtenFrames, writtenFrames};
                if (writtenFrames > 0 && joined.frames > 0)
                    total->joinsLonger +=
                        overlap -
                        std::min({total->overlapFrames, joined.frames / 2, writtenFrames / 2});
            }
            if (writtenFrames > 0)
                joined = {analysis, segmentStart / audio::BytesPerFrame + writtenFrames,
                          writtenFrames};
            if (written == 0)
                view.Warning(FormatText(
                    Translate("IntroJob", "Дорожка %1 короче смещения (%2 с): пропущена"),
                    {IntToStr(n), IntToStr(startOffset / BytesPerSecond)}));
            else if (written < segmentBytes)
                view.Warning(
                    FormatText(Translate("IntroJob", "Дорожка %1 короче отрезка: взято %2 с из %3"),
                               {IntToStr(n), IntToStr(written / BytesPerSecond),
                                IntToStr(segmentBytes / BytesPerSecond)}));
        }
        if (mixer && !capture.cancelled)
            mixer->Finish();
    }
    // A disc changed during the last track's reading (or while a read waited) shows now. One
    // taken out once every read succeeded gave its audio whole: the intro is made.
    if (!capture.cancelled && DiscNow(request.drive, disc) == TDiscNow::Another)
        throw AnotherDiscError(request.drive);
    view.SetGrabText(DoneText);
    return capture;
}

// The encoder's settings for the request's compression.
void ConfigureLame(const TIntroRequest& request, TLameCoder& lame) {
    const TCompression& compression = request.compression;
    lame.SetEnableVBR(compression.vbr);
    if (compression.vbr) {
        lame.SetVBRQuality(compression.vbrQuality);
        // No minimum of ours: a bitrate left from an earlier constant-bitrate job must not
        // change a variable-bitrate intro; the encoder picks its own floor.
        lame.SetBitrate(0);
    } else {
        lame.SetBitrate(compression.bitrate);
    }
    // The Info frame in front of a constant-bitrate stream too: the frames after it stay as
    // they are, and players learn the exact length.
    if (!compression.vbr)
        lame.SetWriteVBRHeader(request.tags);
}

// Encode stage: the WAV file into the (temporary) MP3 file. False when the user cancelled.
bool EncodeIntro(const TIntroRequest& request, TProgressView& view, TLameCoder& lame,
                 const std::string& wavPath, const std::string& mp3Path) {
    lame.InputFiles().Clear();
    lame.OutputFiles().Clear();
    lame.InputFiles().Add(wavPath);
    lame.OutputFiles().Add(mp3Path);
    ConfigureLame(request, lame);
    lame.EncodeFiles();
    if (view.CancelRequested())
        return false;
    view.SetLameText(DoneText);
    return true;
}

// Encode stage of the formats other than MP3: the WAV file into the (temporary) output, with
// its tag fields and chapters when the intro gets tags. False when the user cancelled.
bool EncodeIntroAv(const TIntroRequest& request, TProgressView& view, const std::string& wavPath,
                   const std::string& outputPath, const TIntroInfo& info) {
    const TCompression& compression = request.compression;
    const TAvCodecSettings settings = AvCodecSettingsFor(
        request.format, compression.vbr, compression.bitrate, compression.vbrQuality);
    TAvTags tags;
    if (request.tags) {
        const TIntroTagStyle style = request.format == TIntroFormat::Aac ? TIntroTagStyle::Mp4
                                     : request.format == TIntroFormat::Opus
                                         ? TIntroTagStyle::Opus
                                         : TIntroTagStyle::VorbisComment;
        tags.metadata = IntroFields(info, style);
        if (style == TIntroTagStyle::Mp4)
            for (const TIntroSegment& segment : info.Segments())
                tags.chapters.push_back({static_cast<int64_t>(segment.startFrame),
                                         static_cast<int64_t>(segment.EndFrame()),
                                         TIntroInfo::SegmentName(segment)});
    }
    TAvCoder coder;
    coder.SetOnProgress(
        [&view](TAvCoder& sender, uint16_t percent) { IntroAvProgress(sender, view, percent); });
    if (!coder.Encode(wavPath, outputPath, settings, tags) || view.CancelRequested())
        return false;
    view.SetLameText(DoneText);
    return true;
}

// A levelled intro keeps its decoded true peak this far below the promised ceiling: room for a
// meter that oversamples more finely than ours.
constexpr double TruePeakRoomDb = 0.2;
// How often the intro may be lowered and encoded again before the promise is given up.
constexpr int MaxLoweringRounds = 6;
// A segment short of the loudness target by less than this has reached it.
constexpr double ShortfallToleranceLu = 0.5;

// "-8.8": loudness figures as the user reads them.
std::string Decibels(double value, const char* format = "%.1f") {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// One warning when levelling left segments below the target (their peaks, or the most gain a
// segment may get, stopped it), naming the one that fell furthest short. loweredDb: what the
// whole intro was lowered by afterwards to keep its true peak.
void WarnShortfall(const TIntroRequest& request, TProgressView& view,
                   const std::vector<std::pair<int, double>>& levelled, double loweredDb) {
    const double target = request.effects.loudnessTarget;
    int shortCount = 0;
    int measured = 0;
    std::pair<int, double> furthest{0, 0};
    for (const auto& [track, lufs] : levelled) {
        if (!std::isfinite(lufs))
            continue;
        ++measured;
        const double reached = lufs - loweredDb;
        if (target - reached < ShortfallToleranceLu)
            continue;
        ++shortCount;
        if (shortCount == 1 || reached < furthest.second)
            furthest = {track, reached};
    }
    if (shortCount == 0)
        return;
    view.Warning(FormatText(
        Translate("IntroJob", "Громкость %1 LUFS достигнута не везде: тише неё %2 из %3 отрезков, "
                              "больше всех дорожка %4 — %5 LUFS, на %6 LU ниже"),
        {Decibels(target, "%g"), IntToStr(shortCount), IntToStr(measured), IntToStr(furthest.first),
         Decibels(furthest.second), Decibels(target - furthest.second)}));
}

// A warning when the intro did not come to the total: the disc's tracks are too short for it, or
// every track has its own length in the plan and those make another length.
void WarnTotalMissed(const TIntroRequest& request, TProgressView& view, const TTotalPlan& total,
                     int64_t introFrames) {
    if (introFrames == total.totalFrames)
        return;
    const std::string seconds = IntToStr(request.totalSeconds);
    const std::string lasts = SecondsOf(introFrames);
    if (total.shared && introFrames < total.totalFrames)
        view.Warning(FormatText(Translate("IntroJob", "Дорожки диска слишком коротки для общей "
                                                      "длины %1 с: интро длится %2 с"),
                                {seconds, lasts}));
    else
        view.Warning(FormatText(Translate("IntroJob", "Общая длина %1 с не выдержана: дорожки "
                                                      "плана со своей длиной дают %2 с"),
                                {seconds, lasts}));
}

// <name>.cue beside <name>.mp3.
std::string CuePathOf(const std::string& mp3Path) {
    return ChangeFileExt(mp3Path, ".cue");
}

// Runs step on a temporary file. The path its writers open it by means nothing to a user: an
// error that names it names the file as the user knows it (shown) instead.
template <class Step>
auto NamingTemporary(const TTempFile& file, const std::string& shown, Step&& step) {
    try {
        return step();
    } catch (const Exception& e) {
        const std::string& path = file.Path();
        std::string text = e.Message();
        bool renamed = false;
        for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + 1)) {
            const size_t end = at + path.size();
            // "/proc/self/fd/7" is not "/proc/self/fd/71".
            if (end < text.size() && text[end] >= '0' && text[end] <= '9')
                continue;
            text.replace(at, path.size(), shown);
            at += shown.size() - 1;
            renamed = true;
        }
        if (!renamed)
            throw;
        throw EInOutError(text);
    }
}

} // namespace

audio::TCut AnalysedCut(const audio::TTrackAnalysis& track, audio::TStartMode mode,
                        int64_t frames) {
    std::optional<int64_t> start;
    if (mode == audio::TStartMode::Chorus)
        start = track.Candidate(audio::TCandidateKind::Chorus);
    if (!start)
        start = track.Candidate(audio::TCandidateKind::Representative);
    return audio::BarCut(track, start.value_or(0), frames);
}

TStartSearch FindSegmentStart(audio::TStartMode mode, TProgressView& view, HSTREAM stream,
                              std::vector<uint8_t>& buffer, int64_t startOffset, int64_t length) {
    buffer.resize(std::max<size_t>(buffer.size(), IntroReadSize));
    constexpr int64_t FrameBytes = audio::BytesPerFrame;
    TStartSearch search;
    int64_t position = 0;
    auto readAll = [&](auto&& feed) {
        for (;;) {
            view.ProcessMessages();
            if (view.CancelRequested())
                return;
            const auto count =
                static_cast<int32_t>(BASS_ChannelGetData(stream, buffer.data(), IntroReadSize));
            if (count < 0 && !view.CancelRequested())
                search.failedAt = position;
            if (count <= 0)
                return;
            position += count;
            std::span<const int16_t> samples(reinterpret_cast<const int16_t*>(buffer.data()),
                                             static_cast<size_t>(count) / 2);
            if (!feed(samples))
                return;
        }
    };
    if (mode == audio::TStartMode::Sound) {
        BASS_ChannelSetPosition(stream, static_cast<QWORD>(startOffset), BASS_POS_BYTE);
        position = startOffset;
        audio::TSoundStart sound;
        readAll([&](std::span<const int16_t> samples) {
            sound.Add(samples);
            return !sound.Found();
        });
        sound.Finish();
        search.start = startOffset + sound.Start().value_or(0) * FrameBytes;
        return search;
    }
    // Auto and chorus: the whole track, from its first frame; the offset plays no part. The
    // chorus pick falls back to the representative part, found in the same pass.
    BASS_ChannelSetPosition(stream, 0, BASS_POS_BYTE);
    const int64_t frames = std::max<int64_t>(length, 0) / FrameBytes;
    audio::TTrackAnalyser analyser(frames);
    readAll([&](std::span<const int16_t> samples) {
        analyser.Add(samples);
        return true;
    });
    if (search.failedAt || view.CancelRequested())
        return search;
    return StartOfAnalysis(mode, std::make_shared<audio::TTrackAnalysis>(analyser.Finish()),
                           length);
}

TStartSearch StartOfAnalysis(audio::TStartMode mode,
                             std::shared_ptr<const audio::TTrackAnalysis> analysis,
                             int64_t length) {
    constexpr int64_t FrameBytes = audio::BytesPerFrame;
    const int64_t frames = std::max<int64_t>(length, 0) / FrameBytes;
    TStartSearch search;
    const audio::TCut cut = AnalysedCut(*analysis, mode, frames);
    search.start = cut.start * FrameBytes;
    if (!analysis->downbeats.empty())
        search.length = cut.frames * FrameBytes;
    search.analysis = std::move(analysis);
    return search;
}

std::string TrackTime(int64_t bytes) {
    const int64_t seconds = bytes / BytesPerSecond;
    const std::string s = std::to_string(seconds % 60);
    return std::to_string(seconds / 60) + ":" + (s.size() < 2 ? "0" : "") + s;
}

TIntroFiles IntroFileNames(const std::string& workFolder, const std::string& workName) {
    TIntroFiles files;
    files.wavPath = IncludeTrailingPathDelimiter(workFolder) + ChangeFileExt(workName, ".wav");
    files.mp3Path = ChangeFileExt(files.wavPath, ".mp3");
    return files;
}

std::vector<TTrackChoice> TrackChoicesFor(const TIntroRequest& request, int32_t trackCount) {
    std::vector<TTrackChoice> choices(static_cast<size_t>(std::max(trackCount, 0)));
    if (!request.trackPlan)
        return choices;
    if (request.trackPlan->empty())
        throw Exception(Translate("IntroJob", "План не берёт ни одной дорожки: сжимать нечего"));
    for (TTrackChoice& choice : choices)
        choice.included = false;
    auto noTrack = [&](int64_t number) {
        return Exception(FormatText(Translate("IntroJob", "На диске нет дорожки %1 (дорожек: %2)"),
                                    {IntToStr(number), IntToStr(int64_t{trackCount})}));
    };
    for (const TTrackPlan& entry : *request.trackPlan) {
        const int last = entry.last == 0 ? trackCount : entry.last;
        if (entry.first < 1 || entry.first > trackCount)
            throw noTrack(entry.first);
        if (last > trackCount)
            throw noTrack(last);
        if (last < entry.first || (entry.startFrame && *entry.startFrame < 0) ||
            (entry.frames && *entry.frames <= 0))
            throw Exception(FormatText(
                Translate("IntroJob", "План дорожек %1-%2 не имеет смысла: сжимать нечего"),
                {IntToStr(int64_t{entry.first}), IntToStr(int64_t{last})}));
        for (int n = entry.first; n <= last; ++n) {
            TTrackChoice& choice = choices[static_cast<size_t>(n - 1)];
            choice.included = true;
            if (entry.startFrame)
                choice.startFrame = entry.startFrame;
            if (entry.frames)
                choice.frames = entry.frames;
        }
    }
    // An own start must fall inside its track; a data track (no length) gives nothing anyway.
    for (size_t i = 0; i < choices.size(); ++i) {
        if (!choices[i].included || !choices[i].startFrame)
            continue;
        const DWORD length = BASS_CD_GetTrackLength(request.drive, static_cast<DWORD>(i));
        if (length == 0xFFFFFFFF)
            continue;
        const int64_t start = *choices[i].startFrame * audio::BytesPerFrame;
        if (start >= static_cast<int64_t>(length))
            throw Exception(
                FormatText(Translate("IntroJob", "Дорожка %1: начало %2 за её концом (%3)"),
                           {IntToStr(static_cast<int64_t>(i) + 1), TrackTime(start),
                            TrackTime(static_cast<int64_t>(length))}));
    }
    return choices;
}

TIntroFiles RunIntroJobCore(const TIntroRequest& request, TProgressView& view, TLameCoder& lame) {
    // Whatever waits for the drive keeps the front end alive and gives up when the user cancels.
    const CdScopedWaitHook waitHook([&view] {
        view.ProcessMessages();
        return !view.CancelRequested();
    });
    view.SetGrabPosition(0);
    view.SetLamePosition(0);
    // The checks below see the drive as it is now, not as it was at the last poll.
    if (!CdSettleDrive(request.drive)) {
        TIntroFiles files;
        files.cancelled = true;
        return files;
    }
    const auto trackCount = static_cast<int32_t>(BASS_CD_GetTracks(request.drive));
    if (trackCount < 0)
        throw DriveError(request.drive, Translate(Context, BadTrackCountText));
    // The disc the job reads, asked for again before every track and at the end.
    const TDiscIdentity disc = DiscIdentityOf(request.drive, static_cast<DWORD>(trackCount));
    view.SetGrabMax(trackCount);
    view.SetLameMax(100);
    view.SetGrabText(Translate(Context, WaitingText));
    view.SetLameText(Translate(Context, WaitingText));
    if (request.totalSeconds <= 0 && request.lengthSeconds <= 0)
        throw Exception(FormatText(Translate("IntroJob", "Длина отрезка %1 с: сжимать нечего"),
                                   {IntToStr(request.lengthSeconds)}));

    // The plan is checked against the disc before any file is made or track opened.
    const std::vector<TTrackChoice> choices = TrackChoicesFor(request, trackCount);

    // Byte offsets in 64 bits: a settings file may hold any number of seconds.
    const int64_t startOffset = request.offsetSeconds * BytesPerSecond;
    const int64_t endOffset = request.lengthSeconds * BytesPerSecond + startOffset;
    // A total is shared by the tracks as the table of contents has them, and refused before
    // anything is made when it gives a segment too short.
    std::optional<TTotalPlan> total;
    if (request.totalSeconds > 0) {
        total = TotalPlanOf(request, choices, disc, startOffset);
        CheckTotal(request, *total);
    }

    CdDiscText discText = IntroDiscText(request.drive);
    std::string name = IntroNameOf(discText, request.workName, request.nameFromDisc);
    // <folder>/<name> with the extension of the intro's format.
    auto namesOf = [&](const std::string& base) {
        TIntroFiles names = IntroFileNames(request.workFolder, base);
        names.mp3Path = ChangeFileExt(names.mp3Path, IntroFormatExtension(request.format));
        return names;
    };
    TIntroFiles files = namesOf(name);
    // What can never make a file, or must not be written over, is refused before the capture.
    auto checkTargets = [&] {
        CheckIntroName(files.mp3Path, name);
        CheckIntroTargets(files.mp3Path, request.cueSheet ? CuePathOf(files.mp3Path) : "",
                          request.drive);
    };
    checkTargets();
    // A cover file is read and checked before anything is made.
    std::optional<TCoverImage> cover;
    // The cover goes into the tag, the video and the page.
    const bool coverWanted = request.tags || request.video != TVideoShape::None || request.page;
    if (coverWanted && request.cover == TCoverSource::File)
        cover = LoadCoverFile(request.coverFile);
    // Temporary files of a job killed earlier, marked as this machine's, are removed; those that
    // cannot be told to be the program's are named to the user, who may delete them.
    for (const TStaleTempFiles::TLeft& left :
         RemoveStaleTempFiles(request.workFolder, TempTag).left)
        view.Warning(FormatText(
            Translate("IntroJob", "Осталось от прерванного задания: %1 (%2 МБ). Файл не помечен "
                                  "как временный файл программы и не удаляется; удалите его, "
                                  "если в этой папке не идёт ни одно задание"),
            {left.path, IntToStr(static_cast<int64_t>((left.bytes + 999999) / 1000000))}));
    const TTempFile wav(request.workFolder, TempTag, ".wav");
    // The WAV has no name of its own: errors name it after the intro it is made for.
    const std::string wavShown = files.wavPath;
    // A cover from the internet is asked for with the titles.
    const bool coverLookup =
        coverWanted && request.lookUpTitles && request.cover == TCoverSource::Internet;
    // The titles are asked for now and arrive while the tracks are read.
    std::optional<TPendingTitles> titles;
    if (request.lookUpTitles)
        titles.emplace(request.drive, discText, view, coverLookup);
    std::optional<TTempFile> previewWav;
    if (request.previews)
        previewWav.emplace(request.workFolder, TempTag, ".wav");
    const bool isMp3 = request.format == TIntroFormat::Mp3;
    TTempFile mp3(request.workFolder, TempTag, IntroFormatExtension(request.format));
    // An MP3 is encoded while the tracks are read, the encoder on a thread of its own.
    std::optional<TEncodingStage> encoding;
    if (isMp3) {
        ConfigureLame(request, lame);
        NamingTemporary(mp3, files.mp3Path, [&] {
            encoding.emplace(lame, wav.Path(), mp3.Path(),
                             ExpectedIntroBytes(choices, total, endOffset - startOffset));
        });
    }
    TCapture capture = NamingTemporary(wav, wavShown, [&] {
        return NamingTemporary(mp3, files.mp3Path, [&] {
            return CaptureSegments(request, view, wav.Path(), startOffset, endOffset, choices, disc,
                                   total, previewWav ? previewWav->Path() : std::string(),
                                   encoding ? &*encoding : nullptr);
        });
    });
    files.segments = std::move(capture.segments);
    if (capture.cancelled || (titles && !titles->Collect(view, discText))) {
        files.cancelled = true;
        return files;
    }
    if (titles) {
        name = IntroNameOf(discText, request.workName, request.nameFromDisc);
        files.mp3Path = namesOf(name).mp3Path;
        view.SetGrabText(DoneText);
        // The titles may have named the intro anew.
        checkTargets();
        if (coverLookup)
            cover = titles->Cover();
    }
    if (files.segments.empty())
        throw Exception(Translate("IntroJob", "На диске нет звуковых дорожек: сжимать нечего"));
    if (capture.bytes == 0)
        throw Exception(FormatText(
            Translate("IntroJob", "Ни одна дорожка не длиннее смещения (%1 с): сжимать нечего"),
            {IntToStr(request.offsetSeconds)}));

    if (total)
        WarnTotalMissed(request, view, *total, capture.bytes / audio::BytesPerFrame);

    TIntroInfo info = IntroInfoOf(discText, files.segments);
    // Encodes a WAV into a file of the intro's format (the intro's own tag fields with tags
    // when fields is set), then decodes and measures it, as a player hears it: for its
    // ReplayGain, and, when levelled, for its true peak. A codec's overshoot can lift the peak of
    // a loud intro above the ceiling the limiter kept; then the whole WAV is lowered by as much
    // and encoded again until the decoded file keeps it. The first encoding of a stage's output is
    // the stage's finish. Nullopt after a cancel.
    struct TEncoded {
        std::optional<TIntroLoudness> loudness;
        double loweredDb = 0;
    };
    auto encodeKeepingPeak = [&](const TIntroRequest& how, const TTempFile& in,
                                 const std::string& inShown, const TTempFile& out,
                                 const std::string& outShown, const TIntroInfo& fields,
                                 TEncodingStage* stage) -> std::optional<TEncoded> {
        auto encode = [&] {
            if (stage != nullptr)
                return NamingTemporary(out, outShown, [&] {
                    if (!std::exchange(stage, nullptr)->Finish(view))
                        return false;
                    view.SetLameText(DoneText);
                    return true;
                });
            return NamingTemporary(out, outShown, [&] {
                return NamingTemporary(in, inShown, [&] {
                    return isMp3 ? EncodeIntro(how, view, lame, in.Path(), out.Path())
                                 : EncodeIntroAv(how, view, in.Path(), out.Path(), fields);
                });
            });
        };
        if (!encode())
            return std::nullopt;
        TEncoded done;
        if (!how.tags && !how.effects.normalize)
            return done;
        for (int round = 0;; ++round) {
            // FLAC decodes to the WAV bit for bit, which is read faster than the FLAC is decoded.
            const bool lossless = how.format == TIntroFormat::Flac;
            const TIntroLevels levels =
                NamingTemporary(lossless ? in : out, lossless ? inShown : outShown, [&] {
                    return MeasureIntroFile(lossless ? in.Path() : out.Path(),
                                            how.effects.normalize);
                });
            done.loudness = levels.loudness;
            const double excess = levels.truePeakDbtp - (audio::IntroTruePeakDbtp - TruePeakRoomDb);
            if (!how.effects.normalize || excess <= 0 || round == MaxLoweringRounds)
                return done;
            // A little more than the excess: the codec's overshoot does not shrink in step.
            const double step = excess + 0.1;
            NamingTemporary(in, inShown, [&] { LowerIntroWave(in.Path(), step); });
            done.loweredDb += step;
            if (!encode())
                return std::nullopt;
        }
    };
    // The loudness fields are not in info yet: they come from the finished file.
    const std::optional<TEncoded> encoded = encodeKeepingPeak(
        request, wav, wavShown, mp3, files.mp3Path, info, encoding ? &*encoding : nullptr);
    if (!encoded) {
        files.cancelled = true;
        return files;
    }
    const double loweredDb = encoded->loweredDb;
    const std::optional<TIntroLoudness> loudness = encoded->loudness;
    if (request.effects.normalize)
        WarnShortfall(request, view, capture.levelled, loweredDb);
    // A silent intro has no loudness and so no gain.
    info.loudness = loudness;
    // Every file of the intro is made and on the disk under a temporary name before the first
    // of them replaces anything: a failure up to the renames leaves every earlier file as it was.
    // The MP3 gets its tag now, the other formats got theirs as they were written and get their
    // loudness now (the MP4's as iTunes freeform items, which FFmpeg's writer cannot give); with
    // tags, the front cover goes into the finished temporary file of any format. Every write is
    // checked, and the file is checked whole before it takes the intro's name.
    NamingTemporary(mp3, files.mp3Path, [&] {
        if (request.tags && isMp3)
            WriteIntroTag(mp3.Path(), info);
        else if (request.tags && info.loudness && request.format == TIntroFormat::Aac)
            WriteMp4ReplayGain(mp3.Path(), *info.loudness);
        else if (request.tags && info.loudness)
            WriteIntroLoudness(mp3.Path(), *info.loudness);
        if (request.tags && cover)
            EmbedCover(mp3.Path(), *cover);
        CheckFinishedFile(mp3.Path());
    });
    std::optional<TTempFile> cue;
    if (request.cueSheet) {
        files.cuePath = CuePathOf(files.mp3Path);
        cue.emplace(request.workFolder, TempTag, ".cue");
        NamingTemporary(*cue, files.cuePath, [&] {
            WriteIntroCueSheet(cue->Path(), ExtractFileName(files.mp3Path), info);
        });
    }
    // What is shared beside the intro is made now, from the intro's WAV as the file has it; a
    // failure of one of them costs only that one.
    TSharedFiles shared;
    if (request.previews || request.video != TVideoShape::None || request.page) {
        // Previews are tagged as tracks of their own, and so always keep the promises of a
        // tagged file; they are levelled as the intro is.
        TIntroRequest previewRequest = request;
        previewRequest.tags = true;
        const TIntroInfo noFields;
        TShareSources sources;
        sources.introPath = files.mp3Path;
        sources.wavPath = wav.Path();
        if (previewWav)
            sources.previewWav = previewWav->Path();
        sources.captured = &files.segments;
        sources.info = &info;
        sources.cover = cover;
        shared = MakeSharedFiles(
            request, view, sources,
            [&](const TTempFile& in, const std::string& inShown, const TTempFile& out,
                const std::string& outShown) -> std::optional<TEncodedLevels> {
                const std::optional<TEncoded> done = encodeKeepingPeak(
                    previewRequest, in, inShown, out, outShown, noFields, nullptr);
                if (!done)
                    return std::nullopt;
                return TEncodedLevels{done->loudness};
            });
        if (shared.cancelled) {
            files.cancelled = true;
            return files;
        }
    }
    NamingTemporary(mp3, files.mp3Path, [&] { mp3.Sync(); });
    if (cue)
        NamingTemporary(*cue, files.cuePath, [&] { cue->Sync(); });
    // The folder may have changed while the job ran.
    checkTargets();
    // The commit: no cancel is asked for from here on, and a failure says what was replaced.
    CommitIntroFiles(mp3, files.mp3Path, cue ? &*cue : nullptr, files.cuePath, request.workFolder,
                     TempTag);
    files.shared = shared.Commit(view);
    return files;
}

void IntroAvProgress(TAvCoder& coder, TProgressView& view, uint16_t percentComplete) {
    view.SetLamePosition(percentComplete);
    view.SetLameText(IntToStr(percentComplete) + "%");
    view.ProcessMessages();
    if (view.CancelRequested())
        coder.Cancel();
}

void IntroLameProgress(TLameCoder& lame, TProgressView& view, uint16_t percentComplete) {
    view.SetLamePosition(percentComplete);
    view.SetLameText(IntToStr(percentComplete) + "%");
    view.ProcessMessages();
    if (view.CancelRequested())
        lame.Cancel();
}
