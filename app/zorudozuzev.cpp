#include "app/zorudozuzev.h"

#include "app/DesktopNotice.h"
#include "app/ExtrasForm.h"
#include "app/TimeUtils.h"
#include "app/TracksForm.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdSession.h"
#include "job/DiscSeries.h"
#include "job/IntroChoices.h"
#include "job/IntroJob.h"
#include "job/ProcessForm.h"
#include "platform/Dialogs.h"
#include "platform/LabeledEdit.h"
#include "platform/ScopeGuard.h"
#include "platform/SysUtils.h"

#include "ui_zorudozuzev.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cerrno>

TMain* Main = nullptr;
std::string SettingsFileName = "vozodaz.ini";
bool FirstShow = true;
bool DiscPresent = false;

namespace {

const char* const Caption = "SONVEL! intro";

std::string TextOf(const QLineEdit* edit) {
    return FromQString(edit->text());
}

} // namespace

TMain::TMain(QWidget* parent) : TForm(parent), ui_(std::make_unique<Ui::TMain>()) {
    ui_->setupUi(this);
    Notice = new TDesktopNotice(this);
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
    ExtrasButton = ui_->ExtrasButton;
    TracksButton = ui_->TracksButton;
    PlanLine = ui_->PlanLine;
    WorkFolder->SetEditLabel(ui_->WorkFolderLabel);
    WorkName->SetEditLabel(ui_->WorkNameLabel);
    SecBegin->SetEditLabel(ui_->SecBeginLabel);
    SecLen->SetEditLabel(ui_->SecLenLabel);

    // A dialog frame with a close box and no minimise or maximise box; not resizable.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(338, 433);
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
    connect(ExtrasButton, &QPushButton::clicked, this,
            Guarded([this] { ExtrasButtonClick(ExtrasButton); }));
    connect(TracksButton, &QPushButton::clicked, this,
            Guarded([this] { TracksButtonClick(TracksButton); }));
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
    // A wait for a drive on this thread keeps the window alive: its events are handled between
    // the slices of the wait, whoever waits (a job adds its own cancel on top).
    if (!StartCdAudio([] {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            return true;
        })) {
        ShowMessage(FromQString(tr("Невозможно инициализировать аудио-систему")));
        Application->Terminate();
        return;
    }
    FillDriveList();
}

void TMain::FillDriveList() {
    Drive->clear();
    for (const std::string& description : CdDriveDescriptions())
        Drive->addItem(ToQString(description));
    // Adding to an empty list selects its first entry; the settings choose the drive.
    Drive->setCurrentIndex(-1);
    if (Drive->count() == 0) {
        ShowMessage(FromQString(tr("Не найдено совместимых CD-приводов")));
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
    // A settings file that cannot be written is reported, and the window still closes: the
    // user must not be kept in a window they cannot leave.
    Application->Protect([this] { SaveSettings(); });
}

void TMain::FormDestroy(QObject*) {
    StopCdAudio();
}

bool TMain::IsDiscReady() {
    return BASS_CD_IsReady(SelectedDrive()) != 0;
}

void TMain::Button1Click(QObject*) {
    ShowMessage(FromQString(tr("Справка недоступна.")));
}

void TMain::Button2Click(QObject*) {
    ShowMessage("SONVEL! intro\rhttps://vozodaz.example.org\rsupport@vozodaz.example.org");
}

void TMain::ExtrasButtonClick(QObject*) {
    TExtrasForm form(this);
    form.SetExtras(Extras);
    if (form.exec() == QDialog::Accepted)
        Extras = form.Extras();
    ShowLengthState();
}

void TMain::ShowLengthState() {
    const bool total = Extras.totalSeconds > 0;
    SecLen->setEnabled(!total);
    SecLen->setToolTip(total
                           ? tr("Не действует: в «Дополнительно…» задана общая длина интро, %1 с; "
                                "отрезки делят её поровну")
                                 .arg(Extras.totalSeconds)
                           : QString());
    // A series names each intro after its disc.
    WorkName->setEnabled(!Extras.series);
    WorkName->setToolTip(Extras.series ? tr("Не действует: в «Дополнительно…» включена серия "
                                            "дисков; каждое интро названо по своему диску")
                                       : QString());
}

void TMain::TracksButtonClick(QObject*) {
    if (!IsDiscReady()) {
        ShowMessage(FromQString(tr("Диск не готов.")));
        return;
    }
    TTracksForm form(IntroRequest(), this);
    form.exec();
    ShowPlanLine();
}

void TMain::ShowPlanLine() {
    const std::optional<TDiscPlan> plan = StoredDiscPlan(SelectedDrive());
    PlanLine->setText(plan ? TrackPlanLine(*plan) : QString());
}

// --- settings ---

void TMain::LoadSettings() {
    namespace Key = SettingsKey;
    // A copy whose own folder cannot be written keeps its settings in the user's configuration
    // folder; until it has saved there, the settings that came with it beside the program count.
    std::string readFrom = SettingsFileName;
    const std::string beside = ApplicationFolder() + ExtractFileName(SettingsFileName);
    if (!FileExists(readFrom) && FileExists(beside))
        readFrom = beside;
    for (const std::string& file : {readFrom, SettingsFileName}) {
        const std::string problem = TIniFile(file).ReadProblem();
        if (problem.empty())
            continue;
        SettingsUnreadable = true;
        MessageBox(FromQString(tr("Файл настроек %1 не читается: %2.\rНастройки в этом окне не "
                                  "будут сохранены.")
                                   .arg(ToQString(file), ToQString(problem))),
                   Caption, MB_OK | MB_ICONWARNING);
        break;
    }
    IniFile = std::make_unique<TIniFile>(readFrom);
    const TScopeExit release([this] { IniFile.reset(); });

    // A stored index outside the list leaves it without a selection.
    Drive->setCurrentIndex(IniFile->ReadInteger(Key::Section, Key::Drive, 0));
    WorkFolder->setText(ToQString(IniFile->ReadString(Key::Section, Key::WorkFolder, "")));
    WorkName->setText(ToQString(IniFile->ReadString(Key::Section, Key::WorkName, DefaultWorkName)));
    SecBegin->setText(ToQString(
        IniFile->ReadString(Key::Section, Key::SecBegin, std::to_string(DefaultSecBegin))));
    SecLen->setText(
        ToQString(IniFile->ReadString(Key::Section, Key::SecLen, std::to_string(DefaultSecLen))));
    UseVBR->setChecked(IniFile->ReadBool(Key::Section, Key::UseVBR, false));
    // The stored index selects in the list that matches the check box.
    FillQualityList();
    Quality->setCurrentIndex(IniFile->ReadInteger(Key::Section, Key::QIndex, 0));
    Extras.Load(*IniFile);
    ShowLengthState();
}

void TMain::SaveSettings() {
    namespace Key = SettingsKey;
    if (SettingsUnreadable)
        return;
    IniFile = std::make_unique<TIniFile>(SettingsFileName);
    const TScopeExit release([this] { IniFile.reset(); });

    // The user's configuration folder may not exist yet; a failure shows in the first write.
    const std::string folder = ExtractFilePath(SettingsFileName);
    if (!folder.empty() && !DirectoryExists(folder))
        ForceDirectories(folder);

    IniFile->WriteInteger(Key::Section, Key::Drive, Drive->currentIndex());
    IniFile->WriteString(Key::Section, Key::WorkFolder, TextOf(WorkFolder));
    IniFile->WriteString(Key::Section, Key::WorkName, TextOf(WorkName));
    IniFile->WriteString(Key::Section, Key::SecBegin, TextOf(SecBegin));
    IniFile->WriteString(Key::Section, Key::SecLen, TextOf(SecLen));
    IniFile->WriteBool(Key::Section, Key::UseVBR, UseVBR->isChecked());
    IniFile->WriteInteger(Key::Section, Key::QIndex, Quality->currentIndex());
    Extras.Save(*IniFile);
}

// --- disc status monitor ---

void TMain::Timer1Timer(QObject*) {
    const bool wasPresent = DiscPresent;
    QString reason;
    if (IsDiscReady()) {
        Status->setText(tr("Диск в приводе"));
        if (!DiscPresent)
            ShowDiscInfo();
        DiscPresent = true;
    } else if (BASS_CD_DoorIsOpen(SelectedDrive()) != 0) {
        Status->setText(tr("Дверца открыта"));
        DiscPresent = false;
    } else if (const CdDriveStatus status = CdGetDriveStatus(SelectedDrive());
               Drive->currentIndex() >= 0 &&
               (status.state == CdState::Unusable || status.state == CdState::NoDevice)) {
        // Waiting would not help: the status says so at once, the CD layer's reason in its tooltip.
        Status->setText(tr("Привод недоступен"));
        reason = QString::fromStdString(status.reason);
        DiscPresent = false;
        TellUnusableDrive(status);
    } else {
        // A disc that just stopped being ready keeps its status for one more poll.
        if (!DiscPresent)
            Status->setText(tr("Анализ"));
        DiscPresent = false;
        TellAccessProblem(status);
    }
    Status->setToolTip(reason);
    if (DiscPresent != wasPresent)
        ShowPlanLine();
}

void TMain::TellUnusableDrive(const CdDriveStatus& status) {
    const char* description = BASS_CD_GetDriveDescription(SelectedDrive());
    // Told before the message shows: the timer goes on polling under the message box.
    if (description == nullptr || !UnusableDrivesTold.insert(description).second)
        return;
    ShowMessage(FromQString(
        tr("Привод %1 недоступен:\r%2")
            .arg(QString::fromUtf8(description), QString::fromStdString(status.reason))));
}

void TMain::TellAccessProblem(const CdDriveStatus& status) {
    if (status.state != CdState::NoPermission)
        return;
    const char* description = BASS_CD_GetDriveDescription(SelectedDrive());
    // Told before the message shows: the timer goes on polling under the message box.
    if (description == nullptr || !AccessProblemsTold.insert(description).second)
        return;
    ShowMessage(FromQString(tr("Нет доступа к приводу %1.\rЧтобы читать диски, добавьте себя в "
                               "группу cdrom\r(sudo adduser $USER cdrom) и войдите в систему "
                               "заново.")
                                .arg(QString::fromUtf8(description))));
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
    ShowPlanLine();
}

// --- options ---

void TMain::SecBeginExit(QObject* Sender) {
    auto* edit = qobject_cast<QLineEdit*>(Sender);
    if (!edit)
        return;
    int32_t value = StrToIntDef(TextOf(edit), -1);
    if (value < MinSeconds)
        value = MinSeconds;
    if (value > MaxSeconds)
        value = MaxSeconds;
    edit->setText(QString::number(value));
}

void TMain::FillQualityList() {
    Quality->clear();
    if (UseVBR->isChecked()) {
        for (const char* step : VbrSteps)
            Quality->addItem(QString::fromUtf8(step));
    } else {
        for (uint32_t bitrate : Bitrates)
            Quality->addItem(QString::number(bitrate));
    }
    // Adding to an empty list selects its first entry.
    Quality->setCurrentIndex(-1);
}

void TMain::UseVBRClick(QObject*) {
    FillQualityList();
    Quality->setCurrentIndex(UseVBR->isChecked() ? DefaultVbrIndex : DefaultBitrateIndex);
}

void TMain::SelFolderClick(QObject*) {
    std::string folder = TextOf(WorkFolder);
    if (SelectDirectory(FromQString(tr("Укажите папку для сохранения результатов")), folder))
        WorkFolder->setText(ToQString(folder));
}

// --- the Start command ---

void TMain::StartButtonClick(QObject*) {
    // A series waits for its first disc: only a drive must be chosen.
    if (Extras.series ? Drive->currentIndex() < 0 : !IsDiscReady()) {
        ShowMessage(FromQString(tr("Диск не готов.")));
        return;
    }
    // An empty folder field names no folder: the user picks one in the browser.
    if (WorkFolder->text().trimmed().isEmpty()) {
        if (MessageBox(FromQString(tr("Не выбрана рабочая папка.\rВыбрать ее сейчас?")), Caption,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        SelFolderClick(SelFolder);
        if (WorkFolder->text().trimmed().isEmpty())
            return;
    }
    if (!DirectoryExists(TextOf(WorkFolder))) {
        if (MessageBox(FromQString(tr("Рабочая папка не существует!\rПопробовать ее создать?")),
                       Caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        if (!ForceDirectories(TextOf(WorkFolder))) {
            const int error = errno;
            MessageBox(FromQString(tr("Ошибка создания рабочей папки\r%1:\r%2")
                                       .arg(WorkFolder->text(), ToQString(SysErrorMessage(error)))),
                       Caption, MB_OK | MB_ICONERROR);
            return;
        }
    }
    if (Extras.series) {
        RunSeries();
        return;
    }
    // The progress dialog takes the main window's place while the job runs. A job that ends
    // with an error gives the main window back too, then the error is shown.
    Hide();
    Process->Show();
    {
        const TScopeExit giveBack([this] {
            Process->Hide();
            Show();
            Notice->Hide();
        });
        // The desktop hears of the end when the user is elsewhere.
        const auto away = [] { return QApplication::activeWindow() == nullptr; };
        try {
            RunIntroJob();
        } catch (const Exception& e) {
            if (away())
                Notice->Notify(tr("Интро не сделано"), ToQString(e.Message()));
            throw;
        }
        if (away() && !LastIntro.empty())
            Notice->Notify(tr("Интро готово"), ToQString(ExtractFileName(LastIntro)),
                           ToQString(ExtractFilePath(LastIntro)));
    }
    // A finished intro that leaves something out says so, in one message.
    if (!Process->Warnings().empty()) {
        std::string text;
        for (const std::string& warning : Process->Warnings())
            text += (text.empty() ? "" : "\r") + warning;
        MessageBox(text, Caption, MB_OK | MB_ICONWARNING);
    }
}

namespace {

// The progress dialog, whose bars also go to the taskbar entry.
class TNoticedProgress : public TProgressView {
  public:
    TNoticedProgress(TProgressView& view, TDesktopNotice& notice) : view_(view), notice_(notice) {}
    void SetGrabMax(int max) override {
        grabMax_ = max;
        view_.SetGrabMax(max);
    }
    void SetGrabPosition(int position) override {
        grab_ = position;
        view_.SetGrabPosition(position);
        Show();
    }
    void SetGrabText(const std::string& text) override { view_.SetGrabText(text); }
    void SetLameMax(int max) override {
        lameMax_ = max;
        view_.SetLameMax(max);
    }
    void SetLamePosition(int position) override {
        lame_ = position;
        view_.SetLamePosition(position);
        Show();
    }
    void SetLameText(const std::string& text) override { view_.SetLameText(text); }
    void ProcessMessages() override { view_.ProcessMessages(); }
    bool CancelRequested() const override { return view_.CancelRequested(); }
    void Warning(const std::string& text) override { view_.Warning(text); }

  private:
    // The capture and the compression, each half of the way.
    void Show() {
        const auto part = [](int at, int max) {
            return max > 0 ? std::clamp(static_cast<double>(at) / max, 0.0, 1.0) : 0.0;
        };
        notice_.Progress((part(grab_, grabMax_) + part(lame_, lameMax_)) / 2);
    }
    TProgressView& view_;
    TDesktopNotice& notice_;
    int grab_ = 0;
    int grabMax_ = 0;
    int lame_ = 0;
    int lameMax_ = 0;
};

} // namespace

void TMain::RunIntroJob() {
    LastIntro.clear();
    TNoticedProgress progress(*Process, *Notice);
    // The encoder's progress goes the same way as the capture's.
    JobView = &progress;
    const TScopeExit done([this] { JobView = nullptr; });
    const TIntroFiles files = RunIntroJobCore(IntroRequest(), progress, Lame);
    if (!files.cancelled)
        LastIntro = files.mp3Path;
}

void TMain::RunSeries() {
    Hide();
    Process->ShowSeries(true);
    Process->Show();
    QString counts;
    std::vector<std::string> failures;
    {
        const TScopeExit giveBack([this] {
            Process->Hide();
            Process->ShowSeries(false);
            Show();
            Notice->Hide();
        });
        TDiscSeriesHooks hooks;
        hooks.pump = [] { Application->ProcessMessages(); };
        hooks.cancelled = [] { return Process->CancelRequested(); };
        hooks.waiting = [this](TSeriesWait wait) {
            switch (wait) {
            case TSeriesWait::FirstDisc:
                Process->SetSeriesState(FromQString(tr("Вставьте диск")));
                break;
            case TSeriesWait::DiscOut:
                Process->SetSeriesState(FromQString(tr("Диск извлечён")));
                break;
            case TSeriesWait::TakeOut:
                Process->SetSeriesState(FromQString(tr("Лоток не открылся: выньте диск")));
                break;
            case TSeriesWait::NextDisc:
                Process->SetSeriesState(FromQString(tr("Вставьте следующий диск")));
                break;
            }
        };
        int disc = 0;
        size_t warnings = 0;
        hooks.runJob = [&](const std::string& name) {
            Process->SetSeriesState(
                FromQString(tr("Диск %1: %2").arg(++disc).arg(ToQString(name))));
            // Each disc's job starts on empty bars.
            Process->SetGrabPosition(0);
            Process->SetLamePosition(0);
            Process->SetLameText("-");
            warnings = Process->Warnings().size();
            // The disc names the intro; the name field and the name from the disc's title do not.
            TIntroRequest request = IntroRequest();
            request.workName = name + ".mp3";
            request.nameFromDisc = false;
            TNoticedProgress progress(*Process, *Notice);
            JobView = &progress;
            // The taskbar shows the job of the disc in the drive, and nothing between discs.
            const TScopeExit done([this] {
                JobView = nullptr;
                Notice->Hide();
            });
            return RunIntroJobCore(request, progress, Lame);
        };
        hooks.made = [&](const std::string&, const TIntroFiles& files) {
            const std::vector<std::string>& all = Process->Warnings();
            Process->AddSeriesMade(
                ExtractFileName(files.mp3Path),
                {all.begin() + static_cast<std::ptrdiff_t>(warnings), all.end()});
        };
        hooks.failed = [&](const std::string& name, const std::string& why) {
            const std::string text =
                FromQString(tr("%1 — не сделано: %2").arg(ToQString(name), ToQString(why)));
            Process->AddSeriesFailed(text);
            failures.push_back(text);
        };
        const TSeriesCount count = RunDiscSeriesCore(SelectedDrive(), hooks);
        counts = tr("Сделано интро: %1, не сделано: %2").arg(count.made).arg(count.failed);
        // The desktop hears of the end when the user is elsewhere: once, for the whole series.
        if (QApplication::activeWindow() == nullptr)
            Notice->Notify(tr("Серия дисков закончена"), counts, WorkFolder->text());
    }
    std::string text = FromQString(tr("Серия дисков закончена.") + "\r" + counts);
    for (const std::string& failure : failures)
        text += "\r" + failure;
    MessageBox(text, Caption, MB_OK | (failures.empty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}

TIntroRequest TMain::IntroRequest() const {
    TIntroRequest request;
    request.drive = SelectedDrive();
    request.offsetSeconds = SecondsFromText(TextOf(SecBegin), DefaultSecBegin);
    request.lengthSeconds = SecondsFromText(TextOf(SecLen), DefaultSecLen);
    request.workFolder = TextOf(WorkFolder);
    request.workName = TextOf(WorkName);
    request.compression = CompressionFromQualityList(UseVBR->isChecked(), Quality->currentIndex(),
                                                     FromQString(Quality->currentText()));
    static_cast<TIntroExtras&>(request) = Extras;
    request.trackPlan = TrackPlanOf(StoredDiscPlan(request.drive));
    return request;
}

void TMain::LameProgress(TLameCoder*, uint16_t PercentComplete) {
    IntroLameProgress(Lame, JobView != nullptr ? *JobView : *Process, PercentComplete);
}
