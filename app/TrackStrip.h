#pragma once
// TTrackStrip: one track of the track dialog drawn as a bar as long as the track. Its sections are
// blocks, the sections that repeat one another in one colour per label; a bracket under the bar
// marks the segment the intro will take; marks above it show the parts worth taking (● chorus,
// ▲ climax, ◆ the most representative part), each with a tooltip saying which and where. A click
// on a mark asks to hear that part, a double click to take its start as the track's own. While the
// track is being analysed the strip shows how far the analysis has come instead. A track without
// sections (no steady beat) shows its length and the bracket alone; a data track shows nothing.
//
// Clicks and double clicks off the marks go on to the table below, so that the row is selected as
// anywhere else in it; the strip takes no keyboard focus.

#include "audio/TrackAnalysis.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class TTrackStrip : public QWidget {
    Q_OBJECT
  public:
    explicit TTrackStrip(QWidget* parent = nullptr);

    // The track's length in frames (0: a data track, nothing is drawn).
    void SetLength(int64_t frames);
    // The segment the intro takes, in frames of the track.
    void SetSegment(int64_t start, int64_t frames);
    // The analysis under way (fraction read, 0..1), or none.
    void SetProgress(std::optional<double> fraction);
    // The finished analysis (null: none), and why there is none when it failed (empty: it did
    // not).
    void SetAnalysis(std::shared_ptr<const audio::TTrackAnalysis> analysis,
                     const QString& problem = {});

    std::optional<double> Progress() const { return progress_; }
    const std::shared_ptr<const audio::TTrackAnalysis>& Analysis() const { return analysis_; }
    // The text shown while the analysis runs ("Анализ… 40%"), empty when none is.
    QString ProgressText() const;
    // Where the mark of a kind of part is drawn (empty when the track has none), and the tooltip
    // of a point.
    QRect MarkRect(audio::TCandidateKind kind) const;
    QString ToolTipAt(const QPoint& point) const;
    // What a part is called, with its time: "Припев 1:02".
    static QString CandidateText(const audio::TCandidate& candidate);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    // A mark was clicked: the part from frame start is to be heard.
    void CandidateClicked(qint64 start);
    // A mark was double-clicked: start is to be the track's own start.
    void CandidateDoubleClicked(qint64 start);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    struct TMark {
        audio::TCandidate candidate;
        QRect rect;
    };
    // The bar's rectangle, the x of a frame on it, and the marks as drawn (moved apart where
    // they would cover one another).
    QRect BarRect() const;
    double XOf(int64_t frame) const;
    std::vector<TMark> Marks() const;
    std::optional<TMark> MarkAt(const QPoint& point) const;
    // The mark a left click of event is on; none (and the event left to the parent) else.
    std::optional<TMark> ClickedMark(QMouseEvent* event) const;

    int64_t frames_ = 0;
    int64_t segmentStart_ = 0;
    int64_t segmentFrames_ = 0;
    std::optional<double> progress_;
    std::shared_ptr<const audio::TTrackAnalysis> analysis_;
    QString problem_;
};
