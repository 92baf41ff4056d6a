#include "job/ProcessForm.h"

#include "ui_ProcessForm.h"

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

    // A dialog frame without system menu, close, minimise or maximise box; not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(309, 171);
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
