#include "job/ProcessForm.h"

#include "ui_ProcessForm.h"

#include <QListWidget>
#include <QStyle>

namespace {
// The dialog's height, and where Cancel is, without and with the series' part.
constexpr int PlainHeight = 171;
constexpr int SeriesHeight = 355;
constexpr int PlainCancelTop = 136;
constexpr int SeriesCancelTop = 320;
} // namespace

TProcess* Process = nullptr;

TProcess::TProcess(QWidget* parent) : TForm(parent), ui_(std::make_unique<Ui::TProcess>()) {
    ui_->setupUi(this);
    GroupBox1 = ui_->GroupBox1;
    GrabBar = ui_->GrabBar;
    GrabLabel = ui_->GrabLabel;
    GroupBox2 = ui_->GroupBox2;
    LameLabel = ui_->LameLabel;
    LameBar = ui_->LameBar;
    CancelButton = ui_->CancelButton;
    SeriesGroup = ui_->SeriesGroup;
    SeriesState = ui_->SeriesState;
    SeriesList = ui_->SeriesList;

    // A dialog frame without system menu, close, minimise or maximise box; not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(309, PlainHeight);
    SetPosition(TPosition::poMainFormCenter);

    OnShow = [this](QObject* Sender) { FormShow(Sender); };
    connect(CancelButton, &QPushButton::clicked, this,
            Guarded([this] { CancelButtonClick(CancelButton); }));
}

TProcess::~TProcess() {
    DoDestroy();
}

void TProcess::CancelButtonClick(QObject*) {
    SetModalResult(mrCancel);
}

void TProcess::FormShow(QObject*) {
    SetModalResult(mrOk);
    warnings_.clear();
}

void TProcess::ShowSeries(bool on) {
    if (on) {
        SeriesList->clear();
        SeriesState->setText(QStringLiteral("-"));
        SeriesState->setToolTip({});
    }
    SeriesGroup->setVisible(on);
    CancelButton->move(CancelButton->x(), on ? SeriesCancelTop : PlainCancelTop);
    setFixedSize(width(), on ? SeriesHeight : PlainHeight);
}

void TProcess::SetSeriesState(const std::string& text) {
    // A long disc name is shortened in the middle, whole in the tooltip.
    const QString line = ToQString(text);
    SeriesState->setText(
        SeriesState->fontMetrics().elidedText(line, Qt::ElideMiddle, SeriesState->width()));
    SeriesState->setToolTip(line);
}

void TProcess::AddSeriesMade(const std::string& text, const std::vector<std::string>& warnings) {
    auto* item =
        new QListWidgetItem(style()->standardIcon(warnings.empty() ? QStyle::SP_DialogApplyButton
                                                                   : QStyle::SP_MessageBoxWarning),
                            ToQString(text), SeriesList);
    QStringList lines;
    for (const std::string& warning : warnings)
        lines << ToQString(warning);
    item->setToolTip(lines.join('\n'));
    SeriesList->scrollToItem(item);
}

void TProcess::AddSeriesFailed(const std::string& text) {
    auto* item = new QListWidgetItem(style()->standardIcon(QStyle::SP_MessageBoxCritical),
                                     ToQString(text), SeriesList);
    item->setToolTip(ToQString(text));
    SeriesList->scrollToItem(item);
}

void TProcess::SetGrabMax(int max) {
    // A bar whose range is 0 to 0 would show Qt's busy animation; a disc without tracks shows an
    // empty bar instead.
    GrabBar->setMaximum(max > 0 ? max : 1);
}
void TProcess::SetGrabPosition(int position) {
    GrabBar->setValue(position);
}
void TProcess::SetGrabText(const std::string& text) {
    GrabLabel->setText(ToQString(text));
}
void TProcess::SetLameMax(int max) {
    LameBar->setMaximum(max);
}
void TProcess::SetLamePosition(int position) {
    LameBar->setValue(position);
}
void TProcess::SetLameText(const std::string& text) {
    LameLabel->setText(ToQString(text));
}
void TProcess::ProcessMessages() {
    Application->ProcessMessages();
}
bool TProcess::CancelRequested() const {
    return ModalResult() == mrCancel;
}
void TProcess::Warning(const std::string& text) {
    warnings_.push_back(text);
}
