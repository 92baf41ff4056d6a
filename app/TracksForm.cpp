#include "app/TracksForm.h"

#include "app/TimeUtils.h"
#include "cdaudio/BASSCD.h"
#include "job/IntroChoices.h"
#include "job/IntroFile.h"
#include "job/IntroJob.h"
#include "job/IntroTitles.h"
#include "lookup/TitleLookup.h"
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

// What the auto pick shows while it reads: the bytes read of all the tracks to read, the cancel
// flag of the progress dialog.
class TAutoView : public TProgressView {
  public:
    TAutoView(QProgressDialog& dialog, int64_t totalBytes)
        : dialog_(dialog), total_(std::max<int64_t>(totalBytes, 1)) {}
    void StartTrack(int64_t doneBytes, int64_t trackBytes) {
        done_ = doneBytes;
        track_ = trackBytes;
        read_ = 0;
    }
    void SetGrabMax(int) override {}
    void SetGrabPosition(int) override {}
    void SetGrabText(const std::string&) override {}
    void SetLameMax(int) override {}
    void SetLamePosition(int) override {}
    void SetLameText(const std::string&) override {}
    // Called before every read of the track.
    void ProcessMessages() override {
        const int64_t at = done_ + std::min(read_, track_);
        read_ += IntroReadSize;
        dialog_.setValue(static_cast<int>(at * 1000 / total_));
        QCoreApplication::processEvents();
    }
    bool CancelRequested() const override { return dialog_.wasCanceled(); }
    void Warning(const std::string&) override {}

  private:
    QProgressDialog& dialog_;
    int64_t total_;
    int64_t done_ = 0;
    int64_t track_ = 0;
    int64_t read_ = 0;
};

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

TTracksForm::TTracksForm(DWORD drive, int64_t offsetSeconds, int64_t lengthSeconds, bool lookUp,
                         QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTracksForm>()), drive_(drive),
      offsetBytes_(std::max<int64_t>(offsetSeconds, 0) * FramesPerSecond * BytesPerFrame),
      lengthBytes_(std::max<int64_t>(lengthSeconds, 0) * FramesPerSecond * BytesPerFrame),
      player_(new TSegmentPlayer(this)), discTimer_(new QTimer(this)),
      lookupTimer_(new QTimer(this)) {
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
    Table->setHorizontalHeaderLabels(
        {tr("№"), tr("Название"), tr("Длина"), tr("Начало"), tr("Отрезок, с"), QString()});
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
    header->setMinimumSectionSize(24);

    connect(Table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        Application->Protect([this, item] { ItemChanged(item); });
    });
    connect(player_, &TSegmentPlayer::Finished, this,
            [this](const QString& problem) { PlayerFinished(problem); });
    connect(AutoButton, &QPushButton::clicked, this, Protected([this] { AutoClick(); }));
    connect(ResetButton, &QPushButton::clicked, this, [this] { ResetClick(); });
    connect(OkButton, &QPushButton::clicked, this, Protected([this] { OkClick(); }));
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // The disc as it is now; a drive that gives no table of contents has no plan of its own.
    if (BASS_CD_IsReady(drive)) {
        CdDiscLayout layout;
        if (BASS_CD_GetDiscLayout(drive, &layout))
            layout_ = layout;
    }
    if (layout_) {
        const auto count = static_cast<int32_t>(BASS_CD_GetTracks(drive));
        for (int32_t i = 0; i < std::max(count, 0); ++i) {
            TRow row;
            const DWORD length = BASS_CD_GetTrackLength(drive, static_cast<DWORD>(i));
            row.audio = length != CdFailure;
            row.lengthBytes = row.audio ? static_cast<int64_t>(length) : 0;
            rows_.push_back(row);
        }
        text_ = IntroDiscText(drive);
        if (const auto stored = LoadDiscPlan(DiscPlanFolder(), *layout_);
            stored && stored->size() == rows_.size())
            for (size_t i = 0; i < rows_.size(); ++i)
                rows_[i].choice = (*stored)[i];
    }
    // A plan is kept by the table of contents: one that does not list every track cannot hold it.
    if (!layout_ || rows_.empty() || layout_->tracks.size() != rows_.size()) {
        layout_.reset();
        Note->setText(tr("В приводе нет диска, оглавление которого можно прочитать."));
        AutoButton->setEnabled(false);
        ResetButton->setEnabled(false);
        OkButton->setEnabled(false);
    }
    FillRows();
    header->resizeSection(ColTitle, 200);

    // Titles the CD-TEXT lacks come when they come; the rows are usable meanwhile.
    if (layout_ && lookUp && TitlesMissing(text_, *layout_)) {
        if (const std::string id = MusicBrainzDiscIdOf(*layout_); !id.empty()) {
            lookup_ = std::make_unique<TTitleLookup>(id, LookupSettingsFromEnvironment());
            lookupTimer_->setInterval(100);
            connect(lookupTimer_, &QTimer::timeout, this, [this] { CheckLookup(); });
            lookupTimer_->start();
        }
    }
    discTimer_->setInterval(1000);
    connect(discTimer_, &QTimer::timeout, this, [this] { WatchDisc(); });
    discTimer_->start();
}

TTracksForm::~TTracksForm() = default;

void TTracksForm::done(int result) {
    player_->Stop();
    discTimer_->stop();
    lookupTimer_->stop();
    if (lookup_)
        lookup_->Cancel();
    QDialog::done(result);
}

QString TTracksForm::TitleOf(int row) const {
    const std::string& title = text_.Track(static_cast<size_t>(row)).title;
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
    return r.choice.frames ? *r.choice.frames * BytesPerFrame : lengthBytes_;
}

void TTracksForm::PlayClick(int row) {
    if (player_->PlayingTrack() == row) {
        player_->Stop();
        ShowPlaying();
        return;
    }
    const TRow& r = rows_[static_cast<size_t>(row)];
    const int64_t start = r.choice.startFrame ? *r.choice.startFrame * BytesPerFrame : offsetBytes_;
    std::string problem;
    if (!player_->Play(drive_, static_cast<DWORD>(row), start, SegmentBytes(row), problem))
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
    for (int row = 0; row < Table->rowCount(); ++row)
        if (QToolButton* button = PlayButton(row)) {
            const bool playing = player_->PlayingTrack() == row;
            button->setText(playing ? StopText : PlayText);
            button->setToolTip(playing ? tr("Остановить") : tr("Прослушать отрезок"));
        }
}

void TTracksForm::WatchDisc() {
    if (discGone_ || !layout_)
        return;
    CdDiscLayout now;
    if (BASS_CD_IsReady(drive_) && BASS_CD_GetDiscLayout(drive_, &now) &&
        DiscPlanToc(now) == DiscPlanToc(*layout_))
        return;
    discGone_ = true;
    player_->Stop();
    ShowPlaying();
    Table->setEnabled(false);
    AutoButton->setEnabled(false);
    Note->setText(tr("Диск в приводе сменился: слушать и искать начала больше нельзя. OK сохранит "
                     "план для диска, который был в списке."));
}

void TTracksForm::CheckLookup() {
    if (!lookup_ || !lookup_->Finished())
        return;
    lookupTimer_->stop();
    const TLookupResult result = lookup_->Result();
    lookup_.reset();
    if (!result.titles || !layout_)
        return;
    text_ = WithLookedUpTitles(text_, *result.titles, *layout_);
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
    std::vector<int> tracks;
    int64_t total = 0;
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
        if (rows_[static_cast<size_t>(row)].audio &&
            rows_[static_cast<size_t>(row)].choice.included) {
            tracks.push_back(row);
            total += rows_[static_cast<size_t>(row)].lengthBytes;
        }
    if (tracks.empty()) {
        Note->setText(tr("Не отмечено ни одной дорожки"));
        return;
    }
    QProgressDialog progress(tr("Поиск начал…"), tr("Отмена"), 0, 1000, this);
    progress.setWindowTitle(tr("Авто"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Shown at once: the pick reads every checked track whole.
    progress.show();
    TAutoView view(progress, total);
    std::vector<uint8_t> buffer(IntroReadSize);
    std::vector<std::pair<int, int64_t>> found;
    int64_t done = 0;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const int row = tracks[i];
        progress.setLabelText(
            tr("Поиск начал: дорожка %1 (%2 из %3)").arg(row + 1).arg(i + 1).arg(tracks.size()));
        view.StartTrack(done, rows_[static_cast<size_t>(row)].lengthBytes);
        const HSTREAM stream =
            BASS_CD_StreamCreate(drive_, static_cast<DWORD>(row), BASS_STREAM_DECODE);
        if (stream == 0)
            continue;
        const int64_t start =
            FindSegmentStart(audio::TStartMode::Auto, view, stream, buffer, 0, SegmentBytes(row));
        BASS_StreamFree(stream);
        if (progress.wasCanceled())
            break;
        found.emplace_back(row, start / BytesPerFrame);
        done += rows_[static_cast<size_t>(row)].lengthBytes;
    }
    // A cancel changes nothing.
    if (progress.wasCanceled()) {
        Note->setText(tr("Поиск начал отменён: начала не изменились"));
        return;
    }
    for (const auto& [row, frame] : found) {
        rows_[static_cast<size_t>(row)].choice.startFrame = frame;
        ShowRow(row);
    }
    Note->setText(tr("Начала найдены, дорожек: %1").arg(found.size()));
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
    if (layout_)
        SaveDiscPlan(DiscPlanFolder(), *layout_, Plan());
    accept();
}
