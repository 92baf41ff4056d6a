#include "app/TrackStrip.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int64_t FramesPerSecond = 44100;

// The colours of the section labels, in the order labels first appear: mid tones that stand out
// on a light base and on a dark one alike; a label past the last takes the colours again.
constexpr std::array<QRgb, 8> SectionColours = {0x4E79A7, 0xF28E2B, 0x59A14F, 0xB07AA1,
                                                0xEDC948, 0x76B7B2, 0xE15759, 0x9C755F};

// "1:02": whole seconds of a frame, as the tooltips name it.
QString TimeOf(int64_t frames) {
    const int64_t seconds = std::max<int64_t>(frames, 0) / FramesPerSecond;
    return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

// The mark of a kind of part: ● chorus, ▲ climax, ◆ the most representative part.
QPainterPath MarkShape(audio::TCandidateKind kind, const QRectF& r) {
    QPainterPath path;
    switch (kind) {
    case audio::TCandidateKind::Chorus:
        path.addEllipse(r);
        break;
    case audio::TCandidateKind::Climax:
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left(), r.bottom());
        path.closeSubpath();
        break;
    case audio::TCandidateKind::Representative:
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.center().x(), r.bottom());
        path.lineTo(r.left(), r.center().y());
        path.closeSubpath();
        break;
    }
    return path;
}

// The size of a mark for a strip of height h.
int MarkSize(int h) {
    return std::clamp(static_cast<int>(std::lround(h * 0.38)), 6, 10);
}

} // namespace

TTrackStrip::TTrackStrip(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    // The table's own background shows through: the row's selection stays visible.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TTrackStrip::SetLength(int64_t frames) {
    frames_ = std::max<int64_t>(frames, 0);
    update();
}

void TTrackStrip::SetSegment(int64_t start, int64_t frames) {
    start = std::clamp<int64_t>(start, 0, frames_);
    frames = std::clamp<int64_t>(frames, 0, frames_ - start);
    if (start == segmentStart_ && frames == segmentFrames_)
        return;
    segmentStart_ = start;
    segmentFrames_ = frames;
    update();
}

void TTrackStrip::SetProgress(std::optional<double> fraction) {
    if (fraction)
        fraction = std::clamp(*fraction, 0.0, 1.0);
    if (fraction == progress_)
        return;
    progress_ = fraction;
    update();
}

void TTrackStrip::SetAnalysis(std::shared_ptr<const audio::TTrackAnalysis> analysis,
                              const QString& problem) {
    analysis_ = std::move(analysis);
    problem_ = problem;
    update();
}

QString TTrackStrip::ProgressText() const {
    if (!progress_ || frames_ == 0)
        return {};
    return tr("Анализ… %1%").arg(static_cast<int>(*progress_ * 100));
}

QString TTrackStrip::CandidateText(const audio::TCandidate& candidate) {
    QString name;
    switch (candidate.kind) {
    case audio::TCandidateKind::Chorus:
        name = tr("Припев");
        break;
    case audio::TCandidateKind::Climax:
        name = tr("Кульминация");
        break;
    case audio::TCandidateKind::Representative:
        name = tr("Самая характерная часть");
        break;
    }
    return name + " " + TimeOf(candidate.start);
}

QSize TTrackStrip::sizeHint() const {
    return {160, 20};
}

QSize TTrackStrip::minimumSizeHint() const {
    return {60, 16};
}

QRect TTrackStrip::BarRect() const {
    const int mark = MarkSize(height());
    const int top = mark + 2;
    const int margin = mark / 2 + 2;
    return {margin, top, std::max(width() - 2 * margin, 1), std::max(height() - top - 5, 3)};
}

double TTrackStrip::XOf(int64_t frame) const {
    const QRect bar = BarRect();
    if (frames_ <= 0)
        return bar.left();
    return bar.left() + static_cast<double>(std::clamp<int64_t>(frame, 0, frames_)) * bar.width() /
                            static_cast<double>(frames_);
}

std::vector<TTrackStrip::TMark> TTrackStrip::Marks() const {
    std::vector<TMark> marks;
    // A track without sections (no steady beat: a drone, speech) shows no parts.
    if (!analysis_ || analysis_->sections.empty() || progress_ || frames_ <= 0)
        return marks;
    const int size = MarkSize(height());
    for (const audio::TCandidate& candidate : analysis_->candidates) {
        const int x = static_cast<int>(std::lround(XOf(candidate.start)));
        marks.push_back({candidate, QRect(x - size / 2, 1, size, size)});
    }
    // Left to right, each clear of the one before: parts that start together stay apart.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const TMark& a, const TMark& b) { return a.rect.left() < b.rect.left(); });
    for (size_t i = 1; i < marks.size(); ++i)
        if (marks[i].rect.left() <= marks[i - 1].rect.right() + 1)
            marks[i].rect.moveLeft(marks[i - 1].rect.right() + 2);
    return marks;
}

std::optional<TTrackStrip::TMark> TTrackStrip::MarkAt(const QPoint& point) const {
    // A mark is small: a click a pixel beside it counts.
    for (const TMark& mark : Marks())
        if (mark.rect.adjusted(-1, -1, 1, 2).contains(point))
            return mark;
    return std::nullopt;
}

QRect TTrackStrip::MarkRect(audio::TCandidateKind kind) const {
    for (const TMark& mark : Marks())
        if (mark.candidate.kind == kind)
            return mark.rect;
    return {};
}

QString TTrackStrip::ToolTipAt(const QPoint& point) const {
    if (frames_ <= 0 || progress_)
        return {};
    if (const auto mark = MarkAt(point))
        return CandidateText(mark->candidate);
    if (!problem_.isEmpty())
        return problem_;
    QString text = tr("Отрезок интро: %1–%2")
                       .arg(TimeOf(segmentStart_))
                       .arg(TimeOf(segmentStart_ + segmentFrames_));
    if (!Marks().empty())
        text +=
            "\n" + tr("Щелчок по метке — прослушать эту часть, двойной щелчок — взять её начало");
    return text;
}

bool TTrackStrip::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

std::optional<TTrackStrip::TMark> TTrackStrip::ClickedMark(QMouseEvent* event) const {
    const auto mark =
        event->button() == Qt::LeftButton ? MarkAt(event->position().toPoint()) : std::nullopt;
    if (!mark)
        event->ignore();
    return mark;
}

void TTrackStrip::mousePressEvent(QMouseEvent* event) {
    if (const auto mark = ClickedMark(event))
        emit CandidateClicked(mark->candidate.start);
}

void TTrackStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (const auto mark = ClickedMark(event))
        emit CandidateDoubleClicked(mark->candidate.start);
}

void TTrackStrip::paintEvent(QPaintEvent*) {
    if (frames_ <= 0)
        return;
    QPainter painter(this);
    const QColor text = palette().color(QPalette::Text);
    // While the analysis reads the track: how far it has come, as a fill and in words.
    if (progress_) {
        const QRectF area = QRectF(rect()).adjusted(1, 2, -1, -2);
        QColor fill = palette().color(QPalette::Highlight);
        fill.setAlpha(80);
        painter.fillRect(QRectF(area.left(), area.top(), area.width() * *progress_, area.height()),
                         fill);
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, ProgressText());
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bar = BarRect();
    // The track's length, then its sections over it, a hairline apart.
    QColor length = text;
    length.setAlpha(55);
    painter.fillRect(bar, length);
    if (analysis_)
        for (const audio::TSection& section : analysis_->sections) {
            const double left = XOf(section.span.start);
            const double right = XOf(section.span.end);
            if (right - left < 1)
                continue;
            const QRgb colour = SectionColours[static_cast<size_t>(std::max(section.label, 0)) %
                                               SectionColours.size()];
            painter.fillRect(QRectF(left + 0.5, bar.top(), right - left - 1, bar.height()),
                             QColor(colour));
        }
    // The segment: a bracket under the bar, open at the top.
    if (segmentFrames_ > 0) {
        const double left = XOf(segmentStart_);
        const double right = std::max(XOf(segmentStart_ + segmentFrames_), left + 2);
        const double bottom = bar.bottom() + 3.5;
        QPainterPath bracket;
        bracket.moveTo(left, bar.top() - 1);
        bracket.lineTo(left, bottom);
        bracket.lineTo(right, bottom);
        bracket.lineTo(right, bar.top() - 1);
        painter.setPen(QPen(text, 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(bracket);
    }
    // The parts worth taking: a mark above the bar and a hairline down to where the part starts.
    const QColor base = palette().color(QPalette::Base);
    for (const TMark& mark : Marks()) {
        const double x = XOf(mark.candidate.start);
        painter.setPen(QPen(text, 1));
        painter.drawLine(QPointF(x, mark.rect.bottom() + 1), QPointF(x, bar.bottom() + 1));
        painter.setPen(QPen(base, 1));
        painter.setBrush(text);
        painter.drawPath(MarkShape(mark.candidate.kind, QRectF(mark.rect).adjusted(0, 0, 0, 0)));
    }
}
