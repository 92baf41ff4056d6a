#include "app/SegmentPlayer.h"

#include <QTimer>

#include <algorithm>

TSegmentPlayer::TSegmentPlayer(QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), buffer_(static_cast<size_t>(SliceBytes)) {
    timer_->setInterval(FeedInterval);
    connect(timer_, &QTimer::timeout, this, [this] { Feed(); });
}

TSegmentPlayer::~TSegmentPlayer() {
    Stop();
}

bool TSegmentPlayer::Play(TDiscSession& session, int row, const TTrackChoice& choice,
                          std::string& problem) {
    Stop();
    auto output = MakeSoundOutput();
    if (!output->Open(problem))
        return false;
    output_ = std::move(output);
    session_ = &session;
    row_ = row;
    finding_ = true;
    read_ = false;
    startFrame_.reset();
    played_ = 0;
    session.Listen(row, choice);
    // Asked often until the first audio is there, so that it is heard as soon as it is read.
    timer_->start(FirstInterval);
    return true;
}

void TSegmentPlayer::Stop() {
    timer_->stop();
    if (session_ != nullptr && output_ != nullptr)
        session_->Stop();
    if (output_)
        output_->Close();
    output_.reset();
    session_ = nullptr;
    row_ = -1;
    finding_ = false;
    read_ = false;
    startFrame_.reset();
}

void TSegmentPlayer::Feed() {
    if (!output_ || session_ == nullptr)
        return;
    using TPhase = TDiscSession::TPreview::TPhase;
    const TDiscSession::TPreview preview = session_->Preview();
    if (preview.phase == TPhase::Failed || preview.phase == TPhase::None) {
        const QString problem = QString::fromStdString(preview.problem);
        Stop();
        emit Finished(problem);
        return;
    }
    if (preview.phase == TPhase::FindingStart)
        return;
    if (finding_) {
        finding_ = false;
        startFrame_ = preview.startFrame;
        emit Changed();
    }
    read_ = preview.phase == TPhase::Ready;
    if (timer_->interval() != FeedInterval)
        timer_->setInterval(FeedInterval);
    const int64_t want = std::min(output_->Free(), SliceBytes) / 4 * 4;
    if (want > 0) {
        const int64_t got = session_->TakePreview(played_, buffer_.data(), want);
        if (got > 0) {
            output_->Write(buffer_.data(), got);
            played_ += got;
        }
    }
    if (preview.phase == TPhase::Ready && played_ >= preview.bytes && output_->Drained()) {
        Stop();
        emit Finished(QString());
    }
}
