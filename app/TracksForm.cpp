#include "app/TracksForm.h"

#include "app/TimeUtils.h"
#include "app/TrackStrip.h"
#include "job/IntroChoices.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"

#include "ui_TracksForm.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

// A slot that runs body behind the application's exception handler.
template <class F> auto Protected(F body) {
    return [body = std::move(body)]() { Application->Protect(body); };
}

constexpr int64_t FramesPerSecond = 44100;
constexpr int64_t BytesPerFrame = 4;
const QString PlayText = QStringLiteral("▶");
const QString StopText = QStringLiteral("■");

// Milliseconds as frames (rounded down), and frames as the nearest whole milliseconds.
int64_t FramesOfMs(int64_t ms) {
    return ms * FramesPerSecond / 1000;
}
int64_t MsOfFrames(int64_t frames) {
    return (frames * 1000 + FramesPerSecond / 2) / FramesPerSecond;
}

// ".fff" without trailing zeros, or nothing for a whole second.
QString Fraction(int64_t ms) {
    if (ms % 1000 == 0)
        return {};
    QString digits = QString("%1").arg(ms % 1000, 3, 10, QChar('0'));
    while (digits.endsWith('0'))
        digits.chop(1);
    return "." + digits;
}

// Seconds with up to three decimals as milliseconds.
std::optional<int64_t> SecondsMs(const QString& whole, const QString& fraction) {
    bool ok = false;
    const int64_t seconds = whole.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    const int64_t ms = fraction.isEmpty() ? 0 : fraction.leftJustified(3, '0').toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return seconds * 1000 + ms;
}

} // namespace

QString TrackPlanLine(const TDiscPlan& plan) {
    if (PlanChangesNothing(plan))
        return {};
    int taken = 0;
    bool starts = false;
    bool lengths = false;
    for (const TTrackChoice& choice : plan) {
        if (!choice.included)
            continue;
        ++taken;
        starts = starts || choice.startFrame.has_value();
        lengths = lengths || choice.frames.has_value();
    }
    QString line =
        QCoreApplication::translate("TTracksForm", "Дорожки: %1 из %2").arg(taken).arg(plan.size());
    if (starts)
        line += QCoreApplication::translate("TTracksForm", ", свои начала");
    if (lengths)
        line += QCoreApplication::translate("TTracksForm", ", свои длины");
    return line;
}

QString StartText(int64_t frames) {
    const int64_t ms = MsOfFrames(frames);
    const int64_t seconds = ms / 1000;
    return QString("%1:%2%3")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QChar('0'))
        .arg(Fraction(ms));
}

std::optional<int64_t> StartFromText(const QString& text) {
    static const QRegularExpression form(R"(^\s*(?:(\d{1,3}):)?(\d{1,4})(?:\.(\d{1,3}))?\s*$)");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool minutes = match.hasCaptured(1);
    // After minutes, the seconds are two digits below 60.
    if (minutes && (match.captured(2).size() != 2 || match.captured(2).toInt() >= 60))
        return std::nullopt;
    const auto ms = SecondsMs(match.captured(2), match.captured(3));
    if (!ms)
        return std::nullopt;
    return FramesOfMs(*ms + (minutes ? match.captured(1).toLongLong() * 60000 : 0));
}

QString LengthText(int64_t frames) {
    const int64_t ms = MsOfFrames(frames);
    return QString::number(ms / 1000) + Fraction(ms);
}

std::optional<int64_t> LengthFromText(const QString& text) {
    static const QRegularExpression form(R"(^\s*(\d{1,3})(?:[.,](\d{1,3}))?\s*$)");
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto ms = SecondsMs(match.captured(1), match.captured(2));
    if (!ms || *ms <= 0 || *ms > int64_t{MaxSeconds} * 1000)
        return std::nullopt;
    return FramesOfMs(*ms);
}

TTracksForm::TTracksForm(const TIntroRequest& request, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTracksForm>()),
      session_(std::make_unique<TDiscSession>(request)), player_(new TSegmentPlayer(this)),
      discTimer_(new QTimer(this)), lookupTimer_(new QTimer(this)), autoTimer_(new QTimer(this)),
      analysisTimer_(new QTimer(this)),
      offsetFrames_(std::max<int64_t>(request.offsetSeconds, 0) * FramesPerSecond) {
    ui_->setupUi(this);
    Table = ui_->Table;
    Note = ui_->Note;
    AutoButton = ui_->AutoButton;
    ResetButton = ui_->ResetButton;
    OkButton = ui_->OkButton;
    CancelButton = ui_->CancelButton;

    setFont(TForm::FormFont());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    OkButton->setDefault(true);

    Table->setColumnCount(ColCount);
    Table->setHorizontalHeaderLabels({tr("№"), tr("Название"), tr("Длина"), tr("Структура"),
                                      tr("Начало"), tr("Отрезок, с"), QString()});
    Table->horizontalHeaderItem(ColStrip)->setToolTip(
        tr("Части дорожки: одного цвета — повторы одной части; ● припев, ▲ кульминация, ◆ самая "
           "характерная часть; скобка — отрезок интро"));
    Table->horizontalHeaderItem(ColStart)->setToolTip(
        tr("Начало отрезка в дорожке, м:сс; пусто — по общим установкам"));
    Table->horizontalHeaderItem(ColFrames)->setToolTip(
        tr("Длина отрезка в секундах; пусто — общая длина"));
    Table->verticalHeader()->hide();
    // Rows as high as their text needs: a disc of twenty tracks shows most of them at once.
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 8);
    QHeaderView* header = Table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(ColTitle, QHeaderView::Stretch);
    header->setSectionResizeMode(ColStrip, QHeaderView::Stretch);
    header->setMinimumSectionSize(24);

    connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        Application->Protect([this, item] { ItemChanged(item); });
    });
    connect(player_, &TSegmentPlayer::Finished, this,
            [this](const QString& problem) { PlayerFinished(problem); });
    connect(player_, &TSegmentPlayer::Changed, this, [this] { ShowPlaying(); });
    connect(AutoButton, &QPushButton::clicked, this, Protected([this] { AutoClick(); }));
    connect(ResetButton, &QPushButton::clicked, this, [this] { ResetClick(); });
    connect(OkButton, &QPushButton::clicked, this, Protected([this] { OkClick(); }));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    for (const TDiscSession::TTrack& track : session_->Tracks()) {
        TRow row;
        row.audio = track.audio;
        row.lengthBytes = track.lengthBytes;
        rows_.push_back(row);
    }
    if (const auto stored = session_->StoredPlan())
        for (size_t i = 0; i < rows_.size(); ++i)
            rows_[i].choice = (*stored)[i];
    if (!session_->HasDisc()) {
        Note->setText(tr("В приводе нет диска, оглавление которого можно прочитать."));
        AutoButton->setEnabled(false);
        ResetButton->setEnabled(false);
        OkButton->setEnabled(false);
    }
    FillRows();
    header->resizeSection(ColTitle, 200);

    // Titles the CD-TEXT lacks come when they come; the rows are usable meanwhile.
    lookupTimer_->setInterval(100);
    connect(lookupTimer_, &QTimer::timeout, this, [this] { CheckLookup(); });
    if (request.lookUpTitles && session_->HasDisc())
        lookupTimer_->start();
    discTimer_->setInterval(1000);
    connect(discTimer_, &QTimer::timeout, this, [this] { WatchDisc(); });
    discTimer_->start();
    autoTimer_->setInterval(50);
    connect(autoTimer_, &QTimer::timeout, this, [this] { ShowAutoPick(); });
    // The taken tracks are analysed from now on, on the session's thread.
    analysisTimer_->setInterval(100);
    connect(analysisTimer_, &QTimer::timeout, this, [this] { ShowAnalysis(); });
    if (session_->HasDisc())
        AnalyseTaken();
}

TTracksForm::~TTracksForm() {
    // The player, a child destroyed after the session, lets go of the session first.
    player_->Stop();
}

void TTracksForm::done(int result) {
    player_->Stop();
    autoTimer_->stop();
    if (autoProgress_ != nullptr)
        autoProgress_->deleteLater();
    autoProgress_ = nullptr;
    // Whatever the session's thread does for the dialog stops now, not when the drive answers.
    session_->Stop();
    session_->StopAnalysis();
    analysisTimer_->stop();
    discTimer_->stop();
    lookupTimer_->stop();
    QDialog::done(result);
}

QString TTracksForm::TitleOf(int row) const {
    const std::string title = session_->TrackTitle(row);
    if (!title.empty())
        return QString::fromStdString(title);
    return tr("Дорожка %1").arg(row + 1);
}

void TTracksForm::FillRows() {
    filling_ = true;
    Table->setRowCount(static_cast<int>(rows_.size()));
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const TRow& r = rows_[static_cast<size_t>(row)];
        auto* number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        auto* title = new QTableWidgetItem(TitleOf(row));
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        title->setToolTip(title->text());
        auto* length = new QTableWidgetItem(
            r.audio ? QString::fromStdString(BytesToTimeStr(
                          static_cast<uint32_t>(std::min<int64_t>(r.lengthBytes, UINT32_MAX))))
                    : tr("данные"));
        length->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        length->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const Qt::ItemFlags editable =
            r.audio ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                    : Qt::ItemFlags(Qt::NoItemFlags);
        auto* start = new QTableWidgetItem;
        start->setFlags(editable);
        start->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* frames = new QTableWidgetItem;
        frames->setFlags(editable);
        frames->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Table->setItem(row, ColNumber, number);
        Table->setItem(row, ColTitle, title);
        Table->setItem(row, ColLength, length);
        Table->setItem(row, ColStart, start);
        Table->setItem(row, ColFrames, frames);
        auto* play = new QToolButton;
        play->setText(PlayText);
        play->setAutoRaise(true);
        play->setToolTip(tr("Прослушать отрезок"));
        play->setEnabled(r.audio);
        connect(play, &QToolButton::clicked, this, Protected([this, row] { PlayClick(row); }));
        Table->setCellWidget(row, ColPlay, play);
        auto* strip = new TTrackStrip;
        strip->SetLength(r.audio ? r.lengthBytes / BytesPerFrame : 0);
        connect(strip, &TTrackStrip::CandidateClicked, this, [this, row](qint64 start) {
            Application->Protect([this, row, start] { PlayPart(row, start); });
        });
        connect(strip, &TTrackStrip::CandidateDoubleClicked, this,
                [this, row](qint64 start) { TakePart(row, start); });
        // The cell under the strip: selected with its row, never edited.
        auto* under = new QTableWidgetItem;
        under->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Table->setItem(row, ColStrip, under);
        Table->setCellWidget(row, ColStrip, strip);
        ShowRow(row);
    }
    filling_ = false;
}

void TTracksForm::ShowRow(int row) {
    const bool was = filling_;
    filling_ = true;
    const TRow& r = rows_[static_cast<size_t>(row)];
    Table->item(row, ColNumber)
        ->setCheckState(r.audio && r.choice.included ? Qt::Checked : Qt::Unchecked);
    if (!r.audio)
        Table->item(row, ColNumber)->setFlags(Qt::NoItemFlags);
    Table->item(row, ColStart)->setText(r.choice.startFrame ? StartText(*r.choice.startFrame) : "");
    Table->item(row, ColFrames)->setText(r.choice.frames ? LengthText(*r.choice.frames) : "");
    filling_ = was;
    ShowStrip(row);
}

TTrackStrip* TTracksForm::Strip(int row) const {
    return qobject_cast<TTrackStrip*>(Table->cellWidget(row, ColStrip));
}

void TTracksForm::ShowStrip(int row) {
    TTrackStrip* strip = Strip(row);
    if (strip == nullptr)
        return;
    const TRow& r = rows_[static_cast<size_t>(row)];
    const TDiscSession::TAnalysis analysis = session_->Analysis(row);
    using TPhase = TDiscSession::TAnalysis::TPhase;
    // Own start, else the start mode's once known (from the analysis for this length, or from
    // ▶), else the common offset; own length, else the one the start mode cuts on the bar, else
    // the common one.
    const bool analysed =
        analysis.phase == TPhase::Done && analysis.segmentBytes == SegmentBytes(row);
    const std::optional<int64_t> modeStart =
        analysed && analysis.modeStart ? analysis.modeStart : r.modeStart;
    const int64_t start = r.choice.startFrame ? *r.choice.startFrame
                          : modeStart         ? *modeStart
                                              : offsetFrames_;
    const int64_t frames = !r.choice.frames && !r.choice.startFrame && analysed &&
                                   analysis.modeStart && analysis.modeFrames
                               ? *analysis.modeFrames
                               : SegmentBytes(row) / BytesPerFrame;
    strip->SetSegment(start, frames);
    strip->SetProgress(analysis.phase == TPhase::Reading ? std::optional(analysis.fraction)
                                                         : std::nullopt);
    if (strip->Analysis() != analysis.result || analysis.phase == TPhase::Failed) {
        strip->SetAnalysis(analysis.result, QString::fromStdString(analysis.problem));
        // What the marks show, for a screen reader.
        QStringList parts;
        if (analysis.result)
            for (const audio::TCandidate& part : analysis.result->candidates)
                parts << TTrackStrip::CandidateText(part);
        const bool was = filling_;
        filling_ = true;
        Table->item(row, ColStrip)->setData(Qt::AccessibleTextRole, parts.join(", "));
        filling_ = was;
    }
}

void TTracksForm::AnalyseTaken() {
    std::vector<std::pair<int, int64_t>> taken;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (rows_[static_cast<size_t>(row)].audio &&
            rows_[static_cast<size_t>(row)].choice.included)
            taken.emplace_back(row, SegmentBytes(row));
    session_->Analyse(taken);
    analysisTimer_->start();
}

void TTracksForm::ShowAnalysis() {
    using TPhase = TDiscSession::TAnalysis::TPhase;
    bool running = false;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        const TPhase phase = session_->Analysis(row).phase;
        running = running || phase == TPhase::Waiting || phase == TPhase::Reading;
        ShowStrip(row);
    }
    if (!running)
        analysisTimer_->stop();
}

void TTracksForm::PlayPart(int row, int64_t start) {
    TTrackChoice choice = rows_[static_cast<size_t>(row)].choice;
    choice.startFrame = start;
    std::string problem;
    askedStart_ = start;
    if (!player_->Play(*session_, row, choice, problem))
        Note->setText(QString::fromStdString(problem));
    else
        Note->clear();
    ShowPlaying();
}

void TTracksForm::TakePart(int row, int64_t start) {
    if (discGone_)
        return;
    rows_[static_cast<size_t>(row)].choice.startFrame = start;
    ShowRow(row);
}

TDiscPlan TTracksForm::Plan() const {
    TDiscPlan plan;
    for (const TRow& row : rows_)
        plan.push_back(row.choice);
    return plan;
}

void TTracksForm::SetPlan(const TDiscPlan& plan) {
    for (size_t i = 0; i < rows_.size() && i < plan.size(); ++i) {
        rows_[i].choice = plan[i];
        ShowRow(static_cast<int>(i));
    }
}

QToolButton* TTracksForm::PlayButton(int row) const {
    return qobject_cast<QToolButton*>(Table->cellWidget(row, ColPlay));
}

void TTracksForm::ItemChanged(QTableWidgetItem* item) {
    if (filling_)
        return;
    const int row = item->row();
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return;
    TRow& r = rows_[static_cast<size_t>(row)];
    const QString text = item->text().trimmed();
    switch (item->column()) {
    case ColNumber:
        r.choice.included = r.audio && item->checkState() == Qt::Checked;
        if (r.choice.included && !discGone_)
            AnalyseTaken();
        break;
    case ColStart:
        if (text.isEmpty()) {
            r.choice.startFrame.reset();
        } else if (const auto frames = StartFromText(text);
                   !frames || *frames * BytesPerFrame >= r.lengthBytes) {
            Note->setText(!frames
                              ? tr("Дорожка %1: начало «%2» не понято; пишите м:сс, например 1:05")
                                    .arg(row + 1)
                                    .arg(text)
                              : tr("Дорожка %1: начало %2 за её концом (%3)")
                                    .arg(row + 1)
                                    .arg(StartText(*frames))
                                    .arg(StartText(r.lengthBytes / BytesPerFrame)));
        } else {
            r.choice.startFrame = frames;
            Note->clear();
        }
        break;
    case ColFrames:
        // The start mode's start was worked out for the segment's length before.
        r.modeStart.reset();
        if (text.isEmpty()) {
            r.choice.frames.reset();
        } else if (const auto frames = LengthFromText(text)) {
            r.choice.frames = frames;
            Note->clear();
        } else {
            Note->setText(tr("Дорожка %1: длина отрезка «%2» не годится; от 0,001 до %3 с")
                              .arg(row + 1)
                              .arg(text)
                              .arg(MaxSeconds));
        }
        break;
    default:
        return;
    }
    // The cell shows what is kept: a text that was not taken goes back to the value before.
    ShowRow(row);
}

int64_t TTracksForm::SegmentBytes(int row) const {
    const TRow& r = rows_[static_cast<size_t>(row)];
    return r.choice.frames ? *r.choice.frames * BytesPerFrame : session_->CommonLengthBytes();
}

void TTracksForm::PlayClick(int row) {
    // ■ on the row playing, or on the row whose start is being worked out, stops it.
    if (player_->PlayingTrack() == row) {
        player_->Stop();
        Note->clear();
        ShowPlaying();
        return;
    }
    std::string problem;
    askedStart_ = rows_[static_cast<size_t>(row)].choice.startFrame;
    if (!player_->Play(*session_, row, rows_[static_cast<size_t>(row)].choice, problem))
        Note->setText(QString::fromStdString(problem));
    else
        Note->clear();
    ShowPlaying();
}

void TTracksForm::PlayerFinished(const QString& problem) {
    if (!problem.isEmpty())
        Note->setText(problem);
    ShowPlaying();
}

void TTracksForm::ShowPlaying() {
    const int playing = player_->PlayingTrack();
    for (int row = 0; row < Table->rowCount(); ++row)
        if (QToolButton* button = PlayButton(row)) {
            const bool on = playing == row;
            button->setText(on ? StopText : PlayText);
            button->setToolTip(on ? tr("Остановить") : tr("Прослушать отрезок"));
        }
    // While the start mode's start is worked out, the row says so; then where the segment starts.
    if (playing < 0)
        return;
    if (player_->FindingStart()) {
        Note->setText(tr("Дорожка %1: ищется начало отрезка…").arg(playing + 1));
    } else if (const auto start = player_->StartFrame()) {
        Note->setText(tr("Дорожка %1: отрезок с %2").arg(playing + 1).arg(StartText(*start)));
        // The start mode's start, once worked out, is where the strip's bracket goes.
        TRow& r = rows_[static_cast<size_t>(playing)];
        if (!askedStart_ && r.modeStart != start) {
            r.modeStart = start;
            ShowStrip(playing);
        }
    }
}

void TTracksForm::WatchDisc() {
    if (discGone_ || !session_->HasDisc() || session_->SameDisc())
        return;
    discGone_ = true;
    player_->Stop();
    ShowPlaying();
    // The analysis too: the tracks read now would be another disc's.
    session_->StopAnalysis();
    ShowAnalysis();
    // An auto pick under way stops too: its starts would belong to another disc.
    if (autoProgress_ != nullptr) {
        session_->Stop();
        autoTimer_->stop();
        autoProgress_->deleteLater();
        autoProgress_ = nullptr;
    }
    Table->setEnabled(false);
    AutoButton->setEnabled(false);
    Note->setText(tr("Диск в приводе сменился: слушать и искать начала больше нельзя. OK сохранит "
                     "план для диска, который был в списке."));
}

void TTracksForm::CheckLookup() {
    if (!session_->TakeNewTitles())
        return;
    lookupTimer_->stop();
    const bool was = filling_;
    filling_ = true;
    for (int row = 0; row < Table->rowCount(); ++row) {
        Table->item(row, ColTitle)->setText(TitleOf(row));
        Table->item(row, ColTitle)->setToolTip(TitleOf(row));
    }
    filling_ = was;
}

void TTracksForm::AutoClick() {
    player_->Stop();
    ShowPlaying();
    std::vector<std::pair<int, int64_t>> tracks;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (rows_[static_cast<size_t>(row)].audio &&
            rows_[static_cast<size_t>(row)].choice.included)
            tracks.emplace_back(row, SegmentBytes(row));
    if (tracks.empty()) {
        Note->setText(tr("Не отмечено ни одной дорожки"));
        return;
    }
    // The pick reads every checked track whole on the session's thread; the dialog shows how far
    // it has come and takes its starts when it is done. Its Cancel, or closing the dialog, stops
    // it.
    autoProgress_ = new QProgressDialog(tr("Поиск начал…"), tr("Отмена"), 0, 1000, this);
    autoProgress_->setWindowTitle(tr("Авто"));
    autoProgress_->setWindowModality(Qt::WindowModal);
    autoProgress_->setAutoClose(false);
    autoProgress_->setAutoReset(false);
    autoProgress_->setMinimumDuration(0);
    connect(autoProgress_, &QProgressDialog::canceled, this, [this] { CancelAutoPick(); });
    session_->PickStarts(tracks);
    autoProgress_->show();
    autoTimer_->start();
}

void TTracksForm::ShowAutoPick() {
    if (autoProgress_ == nullptr) {
        autoTimer_->stop();
        return;
    }
    if (autoProgress_->wasCanceled()) {
        CancelAutoPick();
        return;
    }
    const TDiscSession::TAutoPick pick = session_->AutoPick();
    autoProgress_->setValue(static_cast<int>(pick.fraction * 1000));
    if (pick.running) {
        if (pick.row >= 0)
            autoProgress_->setLabelText(tr("Поиск начал: дорожка %1 (%2 из %3)")
                                            .arg(pick.row + 1)
                                            .arg(pick.done + 1)
                                            .arg(pick.total));
        return;
    }
    autoTimer_->stop();
    autoProgress_->deleteLater();
    autoProgress_ = nullptr;
    // A pick that stopped before its end changes nothing and says why.
    if (!pick.finished) {
        Note->setText(QString::fromStdString(pick.problem));
        return;
    }
    for (const auto& [row, frame] : pick.found) {
        rows_[static_cast<size_t>(row)].choice.startFrame = frame;
        ShowRow(row);
    }
    Note->setText(tr("Начала найдены, дорожек: %1").arg(pick.found.size()));
}

void TTracksForm::CancelAutoPick() {
    session_->Stop();
    autoTimer_->stop();
    if (autoProgress_ != nullptr)
        autoProgress_->deleteLater();
    autoProgress_ = nullptr;
    Note->setText(tr("Поиск начал отменён: начала не изменились"));
}

void TTracksForm::ResetClick() {
    player_->Stop();
    ShowPlaying();
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i].choice = TTrackChoice{};
        ShowRow(static_cast<int>(i));
    }
    Note->setText(tr("Без плана: все дорожки, общие начало и длина"));
}

void TTracksForm::OkClick() {
    session_->SavePlan(Plan());
    accept();
}
