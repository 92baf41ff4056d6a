#include "app/zorudozuzev.h"

#include "app/TimeUtils.h"
#include "cdaudio/BASSCD.h"
#include "job/IntroJob.h"
#include "job/ProcessForm.h"
#include "platform/Dialogs.h"
#include "platform/LabeledEdit.h"
#include "platform/SysUtils.h"

#include "ui_zorudozuzev.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

TMain* Main = nullptr;
std::string SettingsFileName = "vozodaz.ini";
bool FirstShow = true;
bool DiscPresent = false;

namespace {

const char* const Section = "zorudozuzev";
const char* const Caption = "SONVEL! intro";

const char* const VbrQualities[] = {"QMIN", "Q+1", "Q+2", "Q+3", "Q+4",
                                    "Q+5",  "Q+6", "Q+7", "Q+8", "QMAX"};
const char* const Bitrates[] = {"64", "80", "96", "112", "128", "160", "192", "224", "256", "320"};

std::string TextOf(const QLineEdit* edit) {
    return FromQString(edit->text());
}

} // namespace

TMain::TMain(QWidget* parent) : TForm(parent), ui_(std::make_unique<Ui::TMain>()) {
    ui_->setupUi(this);
    GroupBox1 = ui_->GroupBox1;
    Label1 = ui_->Label1;
    Label2 = ui_->Label2;
    GroupBox2 = ui_->GroupBox2;
    WorkFolder = ui_->WorkFolder;
    SelFolder = ui_->SelFolder;
    WorkName = ui_->WorkName;
    SecBegin = ui_->SecBegin;
    SecLen = ui_->SecLen;
    StartButton = ui_->StartButton;
    GroupBox3 = ui_->GroupBox3;
    Quality = ui_->Quality;
    GroupBox4 = ui_->GroupBox4;
    Drive = ui_->Drive;
    Label3 = ui_->Label3;
    Status = ui_->Status;
    Tracks = ui_->Tracks;
    FullLen = ui_->FullLen;
    UseVBR = ui_->UseVBR;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    WorkFolder->SetEditLabel(ui_->WorkFolderLabel);
    WorkName->SetEditLabel(ui_->WorkNameLabel);
    SecBegin->SetEditLabel(ui_->SecBeginLabel);
    SecLen->SetEditLabel(ui_->SecLenLabel);

    // A dialog frame with a close box and no minimise or maximise box; not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(338, 385);
    SetPosition(TPosition::poDesktopCenter);
    WorkFolder->setFocus();

    Lame.SetDefaultExt(".mp3");
    Lame.SetOnProgress([this](TLameCoder* Sender, uint16_t PercentComplete) {
        LameProgress(Sender, PercentComplete);
    });

    // The disc monitor ticks from the moment the window exists.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(Timer1); }));
    Timer1->start();

    OnCreate = [this](QObject* Sender) { FormCreate(Sender); };
    OnShow = [this](QObject* Sender) { FormShow(Sender); };
    OnClose = [this](QObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    OnDestroy = [this](QObject* Sender) { FormDestroy(Sender); };

    connect(SecBegin, &TLabeledEdit::exited, this, Guarded([this] { SecBeginExit(SecBegin); }));
    connect(SecLen, &TLabeledEdit::exited, this, Guarded([this] { SecBeginExit(SecLen); }));
    connect(SelFolder, &QPushButton::clicked, this, Guarded([this] { SelFolderClick(SelFolder); }));
    // A user's choice in the list, not a selection made by the program.
    connect(Drive, &QComboBox::activated, this, Guarded([this] { DriveChange(Drive); }));
    connect(StartButton, &QPushButton::clicked, this,
            Guarded([this] { StartButtonClick(StartButton); }));
    // Every change of the check state, the program's own included.
    connect(UseVBR, &QCheckBox::toggled, this, Guarded([this] { UseVBRClick(UseVBR); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(Button2); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(Button1); }));
}

TMain::~TMain() {
    DoDestroy();
}

uint32_t TMain::SelectedDrive() const {
    return static_cast<uint32_t>(Drive->currentIndex());
}

// --- start-up and shutdown ---

void TMain::FormCreate(QObject*) {
    if (SettingsFileName.empty() || SettingsFileName.front() != PathDelim)
        SettingsFileName = SettingsFilePath(SettingsFileName, ApplicationFolder(), "vozodaz");
    if (!BASS_Init(-1, 44100, 32, nullptr, nullptr)) {
        ShowMessage("Невозможно инициализировать аудио-систему");
        Application->Terminate();
        return;
    }
    BASS_Start();
    FillDriveList();
}

void TMain::FillDriveList() {
    Drive->clear();
    for (DWORD i = 0;; ++i) {
        const char* description = BASS_CD_GetDriveDescription(i);
        if (!description)
            break;
        Drive->addItem(ToQString(description));
    }
    // Adding to an empty list selects its first entry; the settings choose the drive.
    Drive->setCurrentIndex(-1);
    if (Drive->count() == 0) {
        ShowMessage("Не найдено совместимых CD-приводов");
        Application->Terminate();
    }
}

void TMain::FormShow(QObject*) {
    if (FirstShow) {
        LoadSettings();
        FirstShow = false;
    }
}

void TMain::FormClose(QObject*, TCloseAction&) {
    SaveSettings();
}

void TMain::FormDestroy(QObject*) {
    BASS_Stop();
    BASS_Free();
}

bool TMain::IsDiscReady() {
    return BASS_CD_IsReady(SelectedDrive()) != 0;
}

void TMain::Button1Click(QObject*) {
    ShowMessage("Справка недоступна.");
}

void TMain::Button2Click(QObject*) {
    ShowMessage("SONVEL! intro\rhttps://vozodaz.example.org\rsupport@vozodaz.example.org");
}

// --- settings ---

void TMain::LoadSettings() {
    IniFile = std::make_unique<TIniFile>(SettingsFileName);
    struct TRelease {
        std::unique_ptr<TIniFile>& file;
        ~TRelease() { file.reset(); }
    } release{IniFile};

    // A stored index outside the list leaves it without a selection.
    Drive->setCurrentIndex(IniFile->ReadInteger(Section, "Drive", 0));
    WorkFolder->setText(ToQString(IniFile->ReadString(Section, "WorkFolder", "")));
    WorkName->setText(ToQString(IniFile->ReadString(Section, "WorkName", "cd-intro")));
    SecBegin->setText(ToQString(IniFile->ReadString(Section, "SecBegin", "0")));
    SecLen->setText(ToQString(IniFile->ReadString(Section, "SecLen", "20")));
    UseVBR->setChecked(IniFile->ReadBool(Section, "UseVBR", false));
    // The stored index selects in the list that matches the check box.
    FillQualityList();
    Quality->setCurrentIndex(IniFile->ReadInteger(Section, "QIndex", 0));
}

void TMain::SaveSettings() {
    IniFile = std::make_unique<TIniFile>(SettingsFileName);
    struct TRelease {
        std::unique_ptr<TIniFile>& file;
        ~TRelease() { file.reset(); }
    } release{IniFile};

    // The user's configuration folder may not exist yet; a failure shows in the first write.
    const std::string folder = ExtractFilePath(SettingsFileName);
    if (!folder.empty() && !DirectoryExists(folder))
        ForceDirectories(folder);

    IniFile->WriteInteger(Section, "Drive", Drive->currentIndex());
    IniFile->WriteString(Section, "WorkFolder", TextOf(WorkFolder));
    IniFile->WriteString(Section, "WorkName", TextOf(WorkName));
    IniFile->WriteString(Section, "SecBegin", TextOf(SecBegin));
    IniFile->WriteString(Section, "SecLen", TextOf(SecLen));
    IniFile->WriteBool(Section, "UseVBR", UseVBR->isChecked());
    IniFile->WriteInteger(Section, "QIndex", Quality->currentIndex());
}

// --- disc status monitor ---

void TMain::Timer1Timer(QObject*) {
    if (IsDiscReady()) {
        Status->setText(QStringLiteral("Диск в приводе"));
        if (!DiscPresent)
            ShowDiscInfo();
        DiscPresent = true;
    } else if (BASS_CD_DoorIsOpen(SelectedDrive()) != 0) {
        Status->setText(QStringLiteral("Дверца открыта"));
        DiscPresent = false;
    } else {
        // A disc that just stopped being ready keeps its status for one more poll.
        if (!DiscPresent)
            Status->setText(QStringLiteral("Анализ"));
        DiscPresent = false;
    }
}

void TMain::ShowDiscInfo() {
    const uint32_t drive = SelectedDrive();
    const auto count = static_cast<int32_t>(BASS_CD_GetTracks(drive));
    Tracks->setText(QString::number(count));
    uint32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto length =
            static_cast<int32_t>(BASS_CD_GetTrackLength(drive, static_cast<DWORD>(i)));
        if (length > 0)
            total += static_cast<uint32_t>(length);
    }
    FullLen->setText(ToQString(BytesToTimeStr(total)));
}

void TMain::DriveChange(QObject*) {
    ShowDiscInfo();
}

// --- options ---

void TMain::SecBeginExit(QObject* Sender) {
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (!edit)
        return;
    int32_t value = StrToIntDef(TextOf(edit), -1);
    if (value < 0)
        value = 0;
    if (value > 100)
        value = 100;
    edit->setText(QString::number(value));
}

void TMain::FillQualityList() {
    Quality->clear();
    for (const char* item : UseVBR->isChecked() ? VbrQualities : Bitrates)
        Quality->addItem(QString::fromUtf8(item));
    // Adding to an empty list selects its first entry.
    Quality->setCurrentIndex(-1);
}

void TMain::UseVBRClick(QObject*) {
    FillQualityList();
    Quality->setCurrentIndex(UseVBR->isChecked() ? 2 : 4);
}

void TMain::SelFolderClick(QObject*) {
    std::string folder = TextOf(WorkFolder);
    if (SelectDirectory("Укажите папку для сохранения результатов", folder))
        WorkFolder->setText(ToQString(folder));
}

// --- the Start command ---

void TMain::StartButtonClick(QObject*) {
    if (!IsDiscReady()) {
        ShowMessage("Диск не готов.");
        return;
    }
    if (!DirectoryExists(TextOf(WorkFolder))) {
        if (MessageBox("Рабочая папка не существует!\rПопробовать ее создать?", Caption,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (!ForceDirectories(TextOf(WorkFolder))) {
            MessageBox("Ошибка создания рабочей папки", Caption, MB_OK | MB_ICONERROR);
            return;
        }
    }
    // The progress dialog takes the main window's place while the job runs. A job that ends
    // with an error gives the main window back too, then the error is shown.
    Hide();
    Process->Show();
    try {
        RunIntroJob();
    } catch (...) {
        Process->Hide();
        Show();
        throw;
    }
    Process->Hide();
    Show();
}

void TMain::RunIntroJob() {
    TIntroRequest request;
    request.drive = SelectedDrive();
    request.secBegin = TextOf(SecBegin);
    request.secLen = TextOf(SecLen);
    request.workFolder = TextOf(WorkFolder);
    request.workName = TextOf(WorkName);
    request.useVBR = UseVBR->isChecked();
    request.qualityIndex = Quality->currentIndex();
    request.qualityText = Quality->currentText().toStdString();
    RunIntroJobCore(request, *Process, Lame);
}

void TMain::LameProgress(TLameCoder*, uint16_t PercentComplete) {
    IntroLameProgress(Lame, *Process, PercentComplete);
}
