#include "app/SegmentPlayer.h"

#include "cdaudio/BASSCD.h"

#include <QTimer>

#include <algorithm>

TSegmentPlayer::TSegmentPlayer(QObject* parent)
    : QObject(parent), timer_(new QTimer(this)), buffer_(static_cast<size_t>(SliceBytes)) {
    // Often enough to keep a sound server's buffer (typically 0.1 s or more) from running dry.
    timer_->setInterval(20);
    connect(timer_, &QTimer::timeout, this, [this] { Feed(); });
}

TSegmentPlayer::~TSegmentPlayer() {
    Stop();
}

bool TSegmentPlayer::Play(DWORD drive, DWORD track, int64_t start, int64_t bytes,
                          std::string& problem) {
    Stop();
    stream_ = BASS_CD_StreamCreate(drive, track, BASS_STREAM_DECODE);
    if (stream_ == 0) {
        problem = tr("Дорожка %1 не открывается").arg(track + 1).toStdString();
        return false;
    }
    BASS_ChannelSetPosition(stream_, static_cast<QWORD>(std::max<int64_t>(start, 0)),
                            BASS_POS_BYTE);
    auto output = MakeSoundOutput();
    if (!output->Open(problem)) {
        CloseStream();
        return false;
    }
    output_ = std::move(output);
    track_ = track;
    left_ = std::max<int64_t>(bytes, 0);
    Feed();
    if (Playing())
        timer_->start();
    return true;
}

void TSegmentPlayer::Stop() {
    timer_->stop();
    CloseStream();
    if (output_)
        output_->Close();
    output_.reset();
}

void TSegmentPlayer::CloseStream() {
    if (stream_ != 0)
        BASS_StreamFree(stream_);
    stream_ = 0;
}

void TSegmentPlayer::Feed() {
    if (!output_)
        return;
    QString problem;
    if (stream_ != 0) {
        const int64_t take = std::min({output_->Free(), left_, SliceBytes}) / 4 * 4;
        if (take > 0) {
            const auto count = static_cast<int32_t>(
                BASS_ChannelGetData(stream_, buffer_.data(), static_cast<DWORD>(take)));
            if (count > 0) {
                output_->Write(buffer_.data(), count);
                left_ -= count;
            } else {
                if (count < 0)
                    problem = tr("Дорожка %1 не читается").arg(track_ + 1);
                left_ = 0;
            }
        }
        if (left_ <= 0)
            CloseStream();
    }
    if (stream_ == 0 && (!problem.isEmpty() || output_->Drained())) {
        Stop();
        emit Finished(problem);
    }
}
