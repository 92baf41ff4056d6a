#include "job/DiscSession.h"

#include "audio/Fades.h"
#include "audio/Leveller.h"
#include "audio/MusicFeatures.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "job/IntroChoices.h"
#include "job/IntroFile.h"
#include "job/IntroTitles.h"
#include "job/TrackStream.h"
#include "lookup/TitleLookup.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>

namespace {

constexpr int64_t FrameBytes = audio::BytesPerFrame;
// The first read of a segment to listen to: 0.1 s of audio.
constexpr int64_t FirstReadBytes = 17640;

// Bytes of a fade of ms milliseconds, in whole frames.
int64_t FadeBytes(int ms) {
    return int64_t{ms} * 44100 / 1000 * FrameBytes;
}

// What the start finders report to: nothing is shown, a cancel comes from the session, and every
// read is counted (before it is made).
class TWorkView : public TProgressView {
  public:
    TWorkView(const std::shared_ptr<std::atomic<bool>>& cancel, std::function<void()> onRead)
        : cancel_(cancel), onRead_(std::move(onRead)) {}
    void SetGrabMax(int) override {}
    void SetGrabPosition(int) override {}
    void SetGrabText(const std::string&) override {}
    void SetLameMax(int) override {}
    void SetLamePosition(int) override {}
    void SetLameText(const std::string&) override {}
    void ProcessMessages() override {
        if (onRead_)
            onRead_();
    }
    bool CancelRequested() const override { return *cancel_; }
    void Warning(const std::string&) override {}

  private:
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::function<void()> onRead_;
};

// Why the drive cannot read now, when it can tell; else empty.
std::string DriveReason(DWORD drive) {
    const CdDriveStatus status = CdGetDriveStatus(drive);
    return status.state == CdState::Ready ? std::string() : status.reason;
}

// Why a read of the stream failed: the reader gave up after reads that failed in a row, or the
// drive's state says why (asked once the stream is let go of).
std::string ReadFailure(DWORD drive, TTrackStream& stream) {
    CdReadReport report;
    const uint32_t failed =
        CdGetReadReport(stream.Handle(), report) ? report.gaveUpAfterFailures : 0;
    stream.Free();
    if (failed > 0)
        return FormatText(
            Translate("IntroJob", "диск здесь не читается: %1 чтений подряд не удались"),
            {IntToStr(int64_t{failed})});
    CdSettleDrive(drive);
    return DriveReason(drive);
}

// text, with the drive's reason after a colon when it gives one.
std::string WithReason(const std::string& text, const std::string& reason) {
    return reason.empty() ? text : text + ": " + reason;
}

// Why the stream of track row (from 0) does not open: the stream's reason, else the drive's.
std::string OpenProblem(DWORD drive, int row) {
    const std::string why = CdStreamFailure(drive);
    return WithReason(FormatText(Translate("TDiscSession", "Дорожка %1 не открывается"),
                                 {IntToStr(int64_t{row} + 1)}),
                      why.empty() ? DriveReason(drive) : why);
}

} // namespace

TDiscSession::TDiscSession(const TIntroRequest& request) : request_(request) {
    const DWORD drive = request.drive;
    // The disc as it is now; a drive that gives no table of contents has no tracks to offer.
    if (BASS_CD_IsReady(drive)) {
        CdDiscLayout layout;
        if (BASS_CD_GetDiscLayout(drive, &layout))
            layout_ = layout;
    }
    if (layout_) {
        const auto count = static_cast<int32_t>(BASS_CD_GetTracks(drive));
        for (int32_t i = 0; i < std::max(count, 0); ++i) {
            const DWORD length = BASS_CD_GetTrackLength(drive, static_cast<DWORD>(i));
            TTrack track;
            track.audio = length != CdFailure;
            track.lengthBytes = track.audio ? static_cast<int64_t>(length) : 0;
            tracks_.push_back(track);
        }
        text_ = IntroDiscText(drive);
    }
    // A plan is kept by the table of contents: one that does not list every track cannot hold it.
    if (!layout_ || tracks_.empty() || layout_->tracks.size() != tracks_.size()) {
        layout_.reset();
        tracks_.clear();
    }
    analyses_.assign(tracks_.size(), TAnalysis{});
    if (layout_ && request.lookUpTitles && TitlesMissing(text_, *layout_))
        if (const std::string id = MusicBrainzDiscIdOf(*layout_); !id.empty())
            lookup_ = std::make_unique<TTitleLookup>(id, LookupSettingsFromEnvironment());
    thread_ = std::thread([this] { Run(); });
}

TDiscSession::~TDiscSession() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        if (current_)
            *current_ = true;
    }
    wake_.notify_all();
    // The work stops within one slice of a wait for the drive, or one block of a file.
    thread_.join();
    if (lookup_)
        lookup_->Cancel();
}

std::string TDiscSession::TrackTitle(int row) const {
    return text_.Track(static_cast<size_t>(row)).title;
}

bool TDiscSession::TakeNewTitles() {
    if (!lookup_ || !lookup_->Finished())
        return false;
    const TLookupResult result = lookup_->Result();
    lookup_.reset();
    if (!result.titles || !layout_)
        return false;
    text_ = WithLookedUpTitles(text_, *result.titles, *layout_);
    return true;
}

std::optional<TDiscPlan> TDiscSession::StoredPlan() const {
    if (!layout_)
        return std::nullopt;
    std::optional<TDiscPlan> plan = LoadDiscPlan(DiscPlanFolder(), *layout_);
    if (plan && plan->size() != tracks_.size())
        return std::nullopt;
    return plan;
}

void TDiscSession::SavePlan(const TDiscPlan& plan) const {
    if (layout_)
        SaveDiscPlan(DiscPlanFolder(), *layout_, plan);
}

bool TDiscSession::SameDisc() const {
    if (!layout_)
        return false;
    CdDiscLayout now;
    return BASS_CD_IsReady(request_.drive) && BASS_CD_GetDiscLayout(request_.drive, &now) &&
           DiscPlanToc(now) == DiscPlanToc(*layout_);
}

int64_t TDiscSession::CommonLengthBytes() const {
    return std::max<int64_t>(request_.lengthSeconds, 0) * BytesPerSecond;
}

void TDiscSession::Post(TWork work, const std::function<void()>& reset) {
    {
        // The work under way is cancelled before the state it writes is reset: from here on it
        // writes nothing. An analysis under way gives way, and goes on after.
        std::lock_guard lock(mutex_);
        if (current_)
            *current_ = true;
        reset();
        next_ = std::move(work);
    }
    wake_.notify_all();
}

void TDiscSession::Stop() {
    std::lock_guard lock(mutex_);
    if (current_ && !analysing_)
        *current_ = true;
    next_.reset();
    preview_ = TPreview{};
    pcm_.clear();
    if (auto_.running) {
        auto_.running = false;
        auto_.found.clear();
    }
}

void TDiscSession::Run() {
    // Every wait of this thread for a drive gives up once its work is cancelled.
    TCancel cancel;
    const CdScopedWaitHook wait([&cancel] { return !(cancel && *cancel); });
    for (;;) {
        TWork work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || next_.has_value() || !analyse_.empty(); });
            if (ending_)
                return;
            // Work asked goes before the analysis.
            analysing_ = !next_.has_value();
            if (analysing_) {
                work = [this](const TCancel& cancel) { AnalyseNext(cancel); };
            } else {
                work = std::move(*next_);
                next_.reset();
            }
            current_ = std::make_shared<std::atomic<bool>>(false);
            cancel = current_;
        }
        work(cancel);
    }
}

void TDiscSession::Listen(int row, const TTrackChoice& choice) {
    Post([this, row, choice](const TCancel& cancel) { MakePreview(row, choice, cancel); },
         [&] {
             preview_ = TPreview{};
             preview_.row = row;
             preview_.phase = TPreview::TPhase::FindingStart;
             pcm_.clear();
             auto_.running = false;
         });
}

TDiscSession::TPreview TDiscSession::Preview() const {
    std::lock_guard lock(mutex_);
    return preview_;
}

int64_t TDiscSession::TakePreview(int64_t offset, uint8_t* out, int64_t count) const {
    std::lock_guard lock(mutex_);
    const int64_t take = std::clamp<int64_t>(preview_.available - offset, 0, count);
    if (take > 0)
        std::memcpy(out, pcm_.data() + offset, static_cast<size_t>(take));
    return take;
}

void TDiscSession::MakePreview(int row, TTrackChoice choice, const TCancel& cancel) {
    const DWORD drive = request_.drive;
    auto fail = [&](const std::string& problem) {
        std::lock_guard lock(mutex_);
        if (*cancel)
            return;
        preview_.phase = TPreview::TPhase::Failed;
        preview_.problem = problem;
    };
    const auto track = static_cast<size_t>(row);
    if (track >= tracks_.size() || !tracks_[track].audio)
        return fail(FormatText(Translate("TDiscSession", "Дорожка %1 не звуковая"),
                               {IntToStr(int64_t{row} + 1)}));
    TTrackStream stream(drive, static_cast<DWORD>(row));
    if (*cancel)
        return;
    if (stream.Handle() == 0) {
        return fail(OpenProblem(drive, row));
    }
    const int64_t trackBytes = tracks_[track].lengthBytes;
    int64_t segmentBytes = choice.frames ? *choice.frames * FrameBytes : CommonLengthBytes();
    std::vector<uint8_t> buffer(IntroReadSize);
    int64_t start = std::max<int64_t>(request_.offsetSeconds, 0) * BytesPerSecond;
    auto readError = [&](int64_t at) {
        const std::string why = ReadFailure(drive, stream);
        return fail(WithReason(FormatText(Translate("TDiscSession", "Дорожка %1 не читается на %2"),
                                          {IntToStr(int64_t{row} + 1), TrackTime(at)}),
                               why));
    };
    if (choice.startFrame) {
        start = *choice.startFrame * FrameBytes;
    } else if (request_.startMode != audio::TStartMode::Offset) {
        // A track analysed for this length is not read again for its start.
        TStartSearch search;
        if (const auto analysis = AnalysisFor(row, segmentBytes);
            analysis && request_.startMode != audio::TStartMode::Sound) {
            search = StartOfAnalysis(request_.startMode, analysis, segmentBytes);
        } else {
            TWorkView view(cancel, nullptr);
            search = FindSegmentStart(request_.startMode, view, stream.Handle(), buffer, start,
                                      segmentBytes);
            if (*cancel)
                return;
            if (search.failedAt)
                return readError(*search.failedAt);
            KeepAnalysis(row, segmentBytes, search.analysis);
        }
        start = search.start;
        // Cut on the bar as the intro cuts it, unless the row has a length of its own.
        if (search.length && !choice.frames)
            segmentBytes = *search.length;
    }
    const int64_t bytes = std::clamp<int64_t>(std::min(segmentBytes, trackBytes - start), 0,
                                              int64_t{MaxSeconds} * BytesPerSecond) /
                          FrameBytes * FrameBytes;
    // What the intro does to the segment: levelling needs all of it; fades only its ends. With
    // overlapping joins the segment's ends fade over the overlap, as it enters and leaves the mix.
    const audio::TSegmentEffects& effects = request_.effects;
    const int fadeInMs = request_.crossfadeMs > 0 ? request_.crossfadeMs : effects.fadeInMs;
    const int fadeOutMs = request_.crossfadeMs > 0 ? request_.crossfadeMs : effects.fadeOutMs;
    const bool whole = effects.normalize;
    const int64_t fadeInBytes = std::min(FadeBytes(fadeInMs), bytes);
    const int64_t fadeOutBytes = std::min(FadeBytes(fadeOutMs), bytes);
    {
        std::lock_guard lock(mutex_);
        if (*cancel)
            return;
        preview_.phase = TPreview::TPhase::Reading;
        preview_.startFrame = start / FrameBytes;
        preview_.bytes = bytes;
        pcm_.assign(static_cast<size_t>(bytes), 0);
    }
    std::vector<int16_t> segment(static_cast<size_t>(bytes / 2));
    auto* data = reinterpret_cast<uint8_t*>(segment.data());
    // Hands over what is final: up to read, less a fade-out not yet made.
    int64_t handed = 0;
    auto handOver = [&](int64_t upTo) {
        std::lock_guard lock(mutex_);
        if (*cancel || upTo <= handed)
            return;
        std::memcpy(pcm_.data() + handed, data + handed, static_cast<size_t>(upTo - handed));
        handed = upTo;
        preview_.available = handed;
    };
    BASS_ChannelSetPosition(stream.Handle(), static_cast<QWORD>(start), BASS_POS_BYTE);
    int64_t read = 0;
    bool fadedIn = fadeInBytes == 0;
    while (read < bytes) {
        if (*cancel)
            return;
        // The first read is short: the sound starts as soon as it can.
        const int64_t block = read == 0 ? FirstReadBytes : int64_t{IntroReadSize};
        const auto want = static_cast<DWORD>(std::min<int64_t>(bytes - read, block));
        const auto count =
            static_cast<int32_t>(BASS_ChannelGetData(stream.Handle(), data + read, want));
        if (*cancel)
            return;
        if (count < 0)
            return readError(start + read);
        if (count == 0)
            break;
        read += count;
        if (whole)
            continue;
        if (!fadedIn && read >= fadeInBytes && read < bytes) {
            audio::ApplyFades(std::span(segment.data(), static_cast<size_t>(read / 2)), fadeInMs,
                              0);
            fadedIn = true;
        }
        if (fadedIn)
            handOver(std::min(read, bytes - fadeOutBytes));
    }
    stream.Free();
    // A track that ends early gives what it has.
    std::span<int16_t> got(segment.data(), static_cast<size_t>(read / 2));
    if (whole) {
        audio::TSegmentEffects levelOnly = effects;
        levelOnly.fadeInMs = fadeInMs;
        levelOnly.fadeOutMs = fadeOutMs;
        audio::ApplySegmentEffects(got, levelOnly);
    } else {
        audio::ApplyFades(got, fadedIn ? 0 : fadeInMs, fadeOutMs);
    }
    handOver(read);
    std::lock_guard lock(mutex_);
    if (*cancel)
        return;
    preview_.bytes = read;
    preview_.phase = TPreview::TPhase::Ready;
}

void TDiscSession::PickStarts(const std::vector<std::pair<int, int64_t>>& rows) {
    Post([this, rows](const TCancel& cancel) { MakeAutoPick(rows, cancel); },
         [&] {
             preview_ = TPreview{};
             pcm_.clear();
             auto_ = TAutoPick{};
             auto_.running = true;
             auto_.total = static_cast<int>(rows.size());
         });
}

TDiscSession::TAutoPick TDiscSession::AutoPick() const {
    std::lock_guard lock(mutex_);
    return auto_;
}

void TDiscSession::MakeAutoPick(std::vector<std::pair<int, int64_t>> rows, const TCancel& cancel) {
    const DWORD drive = request_.drive;
    int64_t total = 0;
    for (const auto& [row, bytes] : rows)
        total += tracks_[static_cast<size_t>(row)].lengthBytes;
    total = std::max<int64_t>(total, 1);
    auto stop = [&](const std::string& problem) {
        std::lock_guard lock(mutex_);
        if (*cancel)
            return;
        auto_.running = false;
        auto_.found.clear();
        auto_.problem = problem;
    };
    const std::string changed = Translate(
        "TDiscSession", "Диск в приводе сменился: поиск начал прерван, начала не изменились");
    // A track that does not open or read stops the pick with why, unless the disc changed.
    auto stopAt = [&](const std::string& problem) {
        CdSettleDrive(drive);
        return stop(SameDisc() ? problem : changed);
    };
    std::vector<std::pair<int, int64_t>> found;
    std::vector<uint8_t> buffer(IntroReadSize);
    int64_t done = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto [row, segmentBytes] = rows[i];
        // Every track comes off the disc the rows were listed for.
        CdSettleDrive(drive);
        if (*cancel)
            return;
        if (!SameDisc())
            return stop(changed);
        const int64_t trackBytes = tracks_[static_cast<size_t>(row)].lengthBytes;
        {
            std::lock_guard lock(mutex_);
            auto_.row = row;
            auto_.done = static_cast<int>(i);
            auto_.fraction = static_cast<double>(done) / static_cast<double>(total);
        }
        // A track analysed for this length is not read again.
        if (const auto analysis = AnalysisFor(row, segmentBytes)) {
            found.emplace_back(
                row, StartOfAnalysis(audio::TStartMode::Auto, analysis, segmentBytes).start /
                         FrameBytes);
            done += trackBytes;
            continue;
        }
        TTrackStream stream(drive, static_cast<DWORD>(row));
        if (*cancel)
            return;
        if (stream.Handle() == 0) {
            const std::string why = CdStreamFailure(drive);
            return stopAt(WithReason(
                FormatText(Translate("TDiscSession",
                                     "Дорожка %1 не открывается: поиск начал остановлен, начала "
                                     "не изменились"),
                           {IntToStr(int64_t{row} + 1)}),
                why.empty() ? DriveReason(drive) : why));
        }
        int64_t read = 0;
        TWorkView view(cancel, [&] {
            const int64_t at = done + std::min(read, trackBytes);
            read += IntroReadSize;
            std::lock_guard lock(mutex_);
            auto_.fraction = static_cast<double>(at) / static_cast<double>(total);
        });
        const TStartSearch search = FindSegmentStart(audio::TStartMode::Auto, view, stream.Handle(),
                                                     buffer, 0, segmentBytes);
        if (*cancel)
            return;
        if (search.failedAt) {
            const std::string why = ReadFailure(drive, stream);
            return stopAt(WithReason(
                FormatText(Translate("TDiscSession",
                                     "Дорожка %1 не читается на %2: поиск начал остановлен, "
                                     "начала не изменились"),
                           {IntToStr(int64_t{row} + 1), TrackTime(*search.failedAt)}),
                why));
        }
        KeepAnalysis(row, segmentBytes, search.analysis);
        found.emplace_back(row, search.start / FrameBytes);
        done += trackBytes;
    }
    // A disc changed during the last track's reading shows now.
    CdSettleDrive(drive);
    if (*cancel)
        return;
    if (!SameDisc())
        return stop(changed);
    std::lock_guard lock(mutex_);
    if (*cancel)
        return;
    auto_.running = false;
    auto_.finished = true;
    auto_.done = auto_.total;
    auto_.fraction = 1;
    auto_.found = std::move(found);
}

void TDiscSession::Analyse(const std::vector<std::pair<int, int64_t>>& rows) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& [row, bytes] : rows) {
            const auto track = static_cast<size_t>(row);
            if (track >= analyses_.size() || !tracks_[track].audio ||
                analyses_[track].phase != TAnalysis::TPhase::None)
                continue;
            analyses_[track].phase = TAnalysis::TPhase::Waiting;
            analyse_.emplace_back(row, bytes);
        }
    }
    wake_.notify_all();
}

TDiscSession::TAnalysis TDiscSession::Analysis(int row) const {
    std::lock_guard lock(mutex_);
    const auto track = static_cast<size_t>(row);
    return track < analyses_.size() ? analyses_[track] : TAnalysis{};
}

void TDiscSession::StopAnalysis() {
    std::lock_guard lock(mutex_);
    if (current_ && analysing_)
        *current_ = true;
    for (const auto& [row, bytes] : analyse_)
        analyses_[static_cast<size_t>(row)] = TAnalysis{};
    analyse_.clear();
}

std::shared_ptr<const audio::TTrackAnalysis> TDiscSession::AnalysisFor(int row,
                                                                       int64_t segmentBytes) const {
    std::lock_guard lock(mutex_);
    const auto track = static_cast<size_t>(row);
    if (track >= analyses_.size() || analyses_[track].phase != TAnalysis::TPhase::Done ||
        analyses_[track].segmentBytes != segmentBytes)
        return nullptr;
    return analyses_[track].result;
}

TDiscSession::TAnalysis
TDiscSession::DoneAnalysis(int64_t segmentBytes,
                           std::shared_ptr<const audio::TTrackAnalysis> result) const {
    TAnalysis done;
    done.phase = TAnalysis::TPhase::Done;
    done.fraction = 1;
    done.segmentBytes = segmentBytes;
    if (request_.startMode == audio::TStartMode::Auto ||
        request_.startMode == audio::TStartMode::Chorus) {
        const TStartSearch search = StartOfAnalysis(request_.startMode, result, segmentBytes);
        done.modeStart = search.start / FrameBytes;
        if (search.length)
            done.modeFrames = *search.length / FrameBytes;
    }
    done.result = std::move(result);
    return done;
}

void TDiscSession::KeepAnalysis(int row, int64_t segmentBytes,
                                std::shared_ptr<const audio::TTrackAnalysis> analysis) {
    const auto track = static_cast<size_t>(row);
    if (!analysis || track >= analyses_.size())
        return;
    TAnalysis done = DoneAnalysis(segmentBytes, std::move(analysis));
    std::lock_guard lock(mutex_);
    analyses_[track] = std::move(done);
    std::erase_if(analyse_, [row](const auto& asked) { return asked.first == row; });
}

void TDiscSession::AnalyseNext(const TCancel& cancel) {
    const DWORD drive = request_.drive;
    int row = -1;
    int64_t segmentBytes = 0;
    {
        std::lock_guard lock(mutex_);
        if (analyse_.empty() || *cancel)
            return;
        std::tie(row, segmentBytes) = analyse_.front();
    }
    const auto track = static_cast<size_t>(row);
    // Ends the row's turn: its answer, unless it was stopped meanwhile.
    auto finish = [&](const std::function<void(TAnalysis&)>& answer) {
        part_ = TPartAnalysis{};
        std::lock_guard lock(mutex_);
        if (analyse_.empty() || analyse_.front().first != row)
            return;
        analyse_.pop_front();
        answer(analyses_[track]);
    };
    auto fail = [&](const std::string& problem) {
        finish([&](TAnalysis& analysis) {
            analysis.phase = TAnalysis::TPhase::Failed;
            analysis.problem = problem;
        });
    };
    // Without its library the analysis would find nothing: the row says why instead.
    if (const std::string problem = audio::MusicLibraryProblem(); !problem.empty())
        return fail(problem);
    if (part_.row != row || part_.segmentBytes != segmentBytes) {
        part_ = TPartAnalysis{};
        part_.row = row;
        part_.segmentBytes = segmentBytes;
        part_.analyser = std::make_unique<audio::TTrackAnalyser>(
            std::max<int64_t>(segmentBytes, 0) / FrameBytes);
    }
    const int64_t trackBytes = std::max<int64_t>(tracks_[track].lengthBytes, 1);
    auto progress = [&] {
        std::lock_guard lock(mutex_);
        if (analyse_.empty() || analyse_.front().first != row)
            return;
        TAnalysis& analysis = analyses_[track];
        analysis.phase = TAnalysis::TPhase::Reading;
        analysis.fraction =
            std::min(1.0, static_cast<double>(part_.read) / static_cast<double>(trackBytes));
    };
    // Every track comes off the disc the rows were listed for.
    CdSettleDrive(drive);
    if (*cancel)
        return;
    if (!SameDisc()) {
        part_ = TPartAnalysis{};
        std::lock_guard lock(mutex_);
        for (const auto& [asked, bytes] : analyse_)
            analyses_[static_cast<size_t>(asked)] = TAnalysis{};
        analyse_.clear();
        return;
    }
    progress();
    TTrackStream stream(drive, static_cast<DWORD>(row));
    if (*cancel)
        return;
    if (stream.Handle() == 0) {
        return fail(OpenProblem(drive, row));
    }
    if (part_.read > 0)
        BASS_ChannelSetPosition(stream.Handle(), static_cast<QWORD>(part_.read), BASS_POS_BYTE);
    std::vector<uint8_t> buffer(IntroReadSize);
    for (;;) {
        if (*cancel)
            return;
        const auto count = static_cast<int32_t>(
            BASS_ChannelGetData(stream.Handle(), buffer.data(), IntroReadSize));
        if (count > 0) {
            // A read is fed whole: the analyser takes the track in order, so the next turn
            // goes on from here.
            part_.analyser->Add(std::span(reinterpret_cast<const int16_t*>(buffer.data()),
                                          static_cast<size_t>(count) / 2));
            part_.read += count;
            progress();
            continue;
        }
        if (*cancel)
            return;
        if (count < 0) {
            const std::string why = ReadFailure(drive, stream);
            return fail(
                WithReason(FormatText(Translate("TDiscSession", "Дорожка %1 не читается на %2"),
                                      {IntToStr(int64_t{row} + 1), TrackTime(part_.read)}),
                           why));
        }
        break;
    }
    stream.Free();
    TAnalysis done = DoneAnalysis(
        segmentBytes, std::make_shared<const audio::TTrackAnalysis>(part_.analyser->Finish()));
    finish([&](TAnalysis& analysis) { analysis = std::move(done); });
}
