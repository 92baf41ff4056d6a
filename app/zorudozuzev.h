#pragma once
// TMain: the main window. It starts and stops the audio library, lists the CD drives, keeps the
// user's choices (drive, work folder, file name, offset and length in seconds, compression) and
// their settings file, watches the selected drive once a second, and starts an intro job.

#include "app/Extras.h"
#include "cdaudio/CdCalls.h"
#include "encoder/LameCoder.h"
#include "platform/Forms.h"
#include "platform/IniFiles.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTimer;
class TLabeledEdit;
struct TIntroRequest;
namespace Ui {
class TMain;
}
class TDesktopNotice;

class TMain : public TForm {
    Q_OBJECT
  public:
    explicit TMain(QWidget* parent = nullptr);
    ~TMain() override;

    // Controls and components.
    QTimer* Timer1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    TLameCoder Lame;
    QGroupBox* GroupBox2;
    TLabeledEdit* WorkFolder;
    QPushButton* SelFolder;
    TLabeledEdit* WorkName;
    TLabeledEdit* SecBegin;
    TLabeledEdit* SecLen;
    QPushButton* StartButton;
    QGroupBox* GroupBox3;
    QComboBox* Quality;
    QGroupBox* GroupBox4;
    QComboBox* Drive;
    QLabel* Label3;
    QLabel* Status;
    QLabel* Tracks;
    QLabel* FullLen;
    QCheckBox* UseVBR;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* ExtrasButton;
    QPushButton* TracksButton;
    // One short line on the track plan in force for the disc in the drive; empty without one.
    QLabel* PlanLine;
    // What the "Дополнительно…" dialog holds; kept with the settings.
    TExtras Extras;

    // Event handlers.
    void FormShow(QObject* Sender);
    void SecBeginExit(QObject* Sender);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void SelFolderClick(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void DriveChange(QObject* Sender);
    void StartButtonClick(QObject* Sender);
    void LameProgress(TLameCoder* Sender, uint16_t PercentComplete);
    void UseVBRClick(QObject* Sender);
    void Button2Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    // Shows the "Дополнительно…" dialog; OK keeps its values.
    void ExtrasButtonClick(QObject* Sender);
    // Shows the "Дорожки…" dialog for the disc in the selected drive; OK keeps its plan for that
    // disc.
    void TracksButtonClick(QObject* Sender);
    // The length field applies unless the extras set a total length, the name field unless they
    // ask for a series of discs; else the field is disabled and its tooltip says why.
    void ShowLengthState();
    // Shows in PlanLine the plan stored for the disc in the selected drive, or nothing.
    void ShowPlanLine();

    // True when the CD layer reports a disc ready in the selected drive (none selected: -1).
    bool IsDiscReady();
    // Lists the CD layer's drives in Drive, without a selection; with none, says so and ends the
    // application.
    void FillDriveList();
    // Settings file to controls (first showing) and controls to settings file (closing). A
    // settings file that is there but cannot be read gives the defaults and is never written
    // over: the user is told once, at the loading, that the window's choices will not be kept,
    // and the saving does nothing.
    void LoadSettings();
    void SaveSettings();
    // Writes the selected drive's track count and total playing time.
    void ShowDiscInfo();
    // Refills Quality with the list that matches UseVBR, without a selection.
    void FillQualityList();
    // The intro job: capture of the segments into one WAV file, then its compression to MP3.
    void RunIntroJob();
    // A series of discs through the selected drive (job/DiscSeries.h) with the window's choices,
    // each intro named after its disc, until Cancel; then the counts, in a message and, when the
    // user is elsewhere, in one notification.
    void RunSeries();
    // What the controls and the extra options ask of an intro of the selected drive, with the
    // disc's stored plan.
    TIntroRequest IntroRequest() const;

  private:
    // The drive number the CD layer knows the selected drive by.
    uint32_t SelectedDrive() const;
    // A drive the user may not open shows "Анализ" like a drive still taking its disc in; the
    // first time, a message names the device and how to get access.
    void TellAccessProblem(const CdDriveStatus& status);
    // A drive that cannot be used (a disc image that does not open, a device that is gone) shows
    // "Привод недоступен" with the reason in its tooltip; the first time, a message says why.
    void TellUnusableDrive(const CdDriveStatus& status);

    std::unique_ptr<Ui::TMain> ui_;
    // The taskbar's progress and the notification when a job ends while no window of the
    // program is in front.
    TDesktopNotice* Notice;
    // The progress view of the job that runs (the dialog and the taskbar), else none.
    TProgressView* JobView = nullptr;
    // The intro the last job made (empty: none, or it was cancelled).
    std::string LastIntro;
    // The settings file, open only while the settings are loaded or saved.
    std::unique_ptr<TIniFile> IniFile;
    // The settings file could not be read when it was loaded: nothing is saved.
    bool SettingsUnreadable = false;
    // Drives whose access problem the user has been told about.
    std::set<std::string> AccessProblemsTold;
    // Drives the user has been told cannot be used.
    std::set<std::string> UnusableDrivesTold;
};

// The main window, set when it is created.
extern TMain* Main;
// Path of the settings file. A bare name is made a full path when the main window is created: in
// the program's folder when that can be written, else in the user's configuration folder. A path
// that is already absolute is kept.
extern std::string SettingsFileName;
// The settings have not been loaded yet.
extern bool FirstShow;
// The selected drive reported a ready disc at the previous poll.
extern bool DiscPresent;
