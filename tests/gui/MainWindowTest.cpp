// The main window: start-up and shutdown, the settings file, the disc monitor, the options and
// the checks of the Start command, on in-memory drives and temporary settings files.
#include "GuiTestSupport.h"

#include "app/ExtrasForm.h"
#include "app/MainRoutine.h"
#include "app/TimeUtils.h"
#include "app/zorudozuzev.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "job/ProcessForm.h"
#include "platform/LabeledEdit.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

// Both overloads return the control's text as a UTF-8 std::string, so expectations compare it
// directly with the UTF-8 literals used below and print it readably when they fail.
std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}
std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// Collects every entry of the combo box in display order; an empty combo gives an empty vector, so
// a whole list compares against BitrateList or VbrList in one expectation.
std::vector<std::string> Items(const QComboBox* combo) {
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(combo->itemText(i).toStdString());
    return items;
}

// The ten entries expected in Quality while UseVBR is unchecked; a stored QIndex picks from them
// by position, e.g. QIndex=9 gives "320".
const std::vector<std::string> BitrateList = {"64",  "80",  "96",  "112", "128",
                                              "160", "192", "224", "256", "320"};
// The ten entries expected in Quality while UseVBR is checked; QIndex=5 gives "Q+5". Both lists
// have ten entries, so the valid QIndex range 0..9 is the same for both.
const std::vector<std::string> VbrList = {"QMIN", "Q+1", "Q+2", "Q+3", "Q+4",
                                          "Q+5",  "Q+6", "Q+7", "Q+8", "QMAX"};

// The section of the "Дополнительно…" dialog as a first close writes it.
const std::string DefaultExtras =
    "\n[Extras]\nNormalize=0\nLoudnessTarget=-18\nFadeIn=0\nFadeOut=0\nCrossfade=0\nTotal=0\n"
    "StartMode=offset\n"
    "Tags=1\nCueSheet=0\nNameFromDisc=0\nLookUpTitles=0\nCover=none\nCoverFile=\nFormat=mp3\nVideo="
    "none\nPreviews=0\nPage=0\nSeries=0\n";

// --- start-up and shutdown ---

using StartupTest = GuiTest;

// Each failure cause makes VozodazMain return 0 after exactly one message and build no forms. The
// settings file must come out byte for byte as it was written, so a failed start never saves.
TEST_F(StartupTest, NoDriveOrNoAudioSystemEndsWithTheMessageAndLeavesTheSettingsAlone) {
    const struct {
        bool initFails;
        const char* message;
    } cases[] = {
        {false, "Не найдено совместимых CD-приводов"},
        {true, "Невозможно инициализировать аудио-систему"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Cleared per case, so the size check below counts only this case's message.
        dialogs.requests.clear();
        WriteSettings("[zorudozuzev]\nDrive=0\n");
        // An empty drive list installed into the CD layer gives the "no compatible drive" case.
        drives.clear();
        CdInstallTestDrives(drives);
        // In the second case the audio system fails to start, and the expected message shows that
        // this failure is the one reported.
        CdSetInitFailure(c.initFails);
        EXPECT_EQ(VozodazMain(), 0);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, TDialogRequest::TKind::Message);
        EXPECT_EQ(dialogs.requests[0].caption, "vozodaz");
        EXPECT_EQ(dialogs.requests[0].text, c.message);
        EXPECT_EQ(ReadSettings(), "[zorudozuzev]\nDrive=0\n");
        EXPECT_EQ(Main, nullptr);
        EXPECT_EQ(Process, nullptr);
    }
    // Drives are still empty, so this run fails again; with no settings file present beforehand,
    // the failed start must not create one.
    std::filesystem::remove(settings_);
    CdSetInitFailure(false);
    EXPECT_EQ(VozodazMain(), 0);
    EXPECT_FALSE(std::filesystem::exists(settings_));
}

// VozodazMain runs its own event loop, so the checks and the close are queued with a zero-delay
// single shot that fires once that loop is running. Closing ends the loop and lets VozodazMain
// return.
TEST_F(StartupTest, MainRoutineShowsTheWindowAndClosingItSavesAndStopsTheAudioSystem) {
    CdInstallTestDrives(drives);
    QTimer::singleShot(0, [] {
        // ASSERT inside the lambda only leaves the lambda; the EXPECTs after VozodazMain still
        // run.
        ASSERT_NE(Main, nullptr);
        EXPECT_TRUE(Main->isVisible());
        EXPECT_FALSE(Process->isVisible());
        EXPECT_EQ(Main->Drive->currentIndex(), 0);
        Main->close();
    });
    EXPECT_EQ(VozodazMain(), 0);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{});
    // The first run has no file, so closing writes all seven keys of the section with their
    // defaults (QIndex=0 is the "64" entry), followed by the extras section.
    EXPECT_EQ(ReadSettings(), "[zorudozuzev]\nDrive=0\nWorkFolder=\nWorkName=cd-intro\n"
                              "SecBegin=0\nSecLen=20\nUseVBR=0\nQIndex=0\n" +
                                  DefaultExtras);
    // The audio system was freed: its drives are gone.
    EXPECT_EQ(BASS_CD_GetDriveDescription(0), nullptr);
}

// Drives from the environment variable follow the two fixture drives and behave like them, but
// Create alone leaves the window hidden: no drive is selected, the quality list is still empty,
// and the one-second timer already runs.
TEST_F(StartupTest, DriveListHoldsTheTestDrivesThenTheDiscImagesWithoutASelection) {
    // A one-track disc image of two seconds of silence.
    const std::string bin = Path("demo.bin");
    const std::string cue = Path("demo.cue");
    // 176400 bytes are one second of CD audio, so 352800 zero bytes give the "00:02" total checked
    // at the end.
    std::ofstream(bin, std::ios::binary) << std::string(176400 * 2, '\0');
    std::ofstream(cue) << "FILE \"demo.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    ::setenv("VOZODAZ_DISC_IMAGES", cue.c_str(), 1);
    Create();
    ::unsetenv("VOZODAZ_DISC_IMAGES");
    // The image entry is the translated format text with %1 replaced by the cue sheet's full path.
    EXPECT_EQ(
        Items(Main->Drive),
        (std::vector<std::string>{"Drive A", "Drive B",
                                  FormatText(Translate("ImageCdDrive", "Образ диска %1"), {cue})}));
    EXPECT_EQ(Main->Drive->currentIndex(), -1);
    EXPECT_EQ(Main->Quality->count(), 0);
    EXPECT_TRUE(Main->Timer1->isActive());
    EXPECT_EQ(Main->Timer1->interval(), 1000);
    EXPECT_FALSE(Main->isVisible());
    EXPECT_FALSE(Process->isVisible());

    // The image drive is a drive like any other.
    Main->Drive->setCurrentIndex(2);
    // Calling the timer slot directly runs one poll at once, without waiting for the 1000 ms
    // interval.
    Main->Timer1Timer(Main->Timer1);
    EXPECT_EQ(Text(Main->Status), "Диск в приводе");
    EXPECT_EQ(Text(Main->Tracks), "1");
    EXPECT_EQ(Text(Main->FullLen), "00:02");
}

// Button1 gives the help message and Button2 the about text; both go through the message dialog
// with the program's caption.
TEST_F(StartupTest, HelpAndAboutButtonsShowTheirMessages) {
    Start();
    QTest::mouseClick(Main->Button1, Qt::LeftButton);
    QTest::mouseClick(Main->Button2, Qt::LeftButton);
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].text, "Справка недоступна.");
    const std::string about = dialogs.requests[1].text;
    // rfind at position 0 is a prefix check: the about text must begin with the title and a
    // carriage return.
    EXPECT_EQ(about.rfind("SONVEL! intro\r", 0), 0u) << about;
    // Lines of the about text are separated by carriage returns only: exactly two, and no line
    // feed anywhere.
    EXPECT_EQ(std::count(about.begin(), about.end(), '\r'), 2);
    EXPECT_EQ(about.find('\n'), std::string::npos);
    for (const TDialogRequest& request : dialogs.requests) {
        EXPECT_EQ(request.kind, TDialogRequest::TKind::Message);
        EXPECT_EQ(request.caption, "vozodaz");
    }
}

// --- settings ---

using SettingsTest = GuiTest;

// With no settings file, the first showing selects drive 0 and the defaults, and merely starting
// the window writes no file.
TEST_F(SettingsTest, FirstRunSelectsTheFirstDriveAndTheDefaults) {
    Start();
    EXPECT_EQ(Main->Drive->currentIndex(), 0);
    EXPECT_EQ(Text(Main->WorkFolder), "");
    EXPECT_EQ(Text(Main->WorkName), "cd-intro");
    EXPECT_EQ(Text(Main->SecBegin), "0");
    EXPECT_EQ(Text(Main->SecLen), "20");
    EXPECT_FALSE(Main->UseVBR->isChecked());
    EXPECT_EQ(Items(Main->Quality), BitrateList);
    // The default QIndex of 0 selects the first bitrate entry.
    EXPECT_EQ(Main->Quality->currentText().toStdString(), "64");
    EXPECT_FALSE(std::filesystem::exists(settings_));
}

// Each stored file is loaded as a first showing, checked, and its forms destroyed, so no case sees
// another's window.
TEST_F(SettingsTest, LoadsStoredValuesAsTheyAre) {
    const struct {
        const char* file;
        std::function<void()> check;
    } cases[] = {
        {"[zorudozuzev]\nUseVBR=1\nQIndex=5\n",
         [] {
             EXPECT_TRUE(Main->UseVBR->isChecked());
             EXPECT_EQ(Items(Main->Quality), VbrList);
             EXPECT_EQ(Main->Quality->currentText().toStdString(), "Q+5");
         }},
        {"[zorudozuzev]\nUseVBR=2\n",
         [] {
             // Any nonzero number counts as checked; with no QIndex key the first VBR entry is
             // selected.
             EXPECT_TRUE(Main->UseVBR->isChecked());
             EXPECT_EQ(Main->Quality->currentText().toStdString(), "QMIN");
         }},
        {"[zorudozuzev]\nUseVBR=yes\nQIndex=9\n",
         [] {
             // A value that is not a number leaves the box unchecked, and QIndex=9 then picks the
             // last bitrate entry.
             EXPECT_FALSE(Main->UseVBR->isChecked());
             EXPECT_EQ(Main->Quality->currentText().toStdString(), "320");
         }},
        {"[zorudozuzev]\nSecLen=500\nSecBegin=-3\n",
         [] {
             // Loading keeps values outside 0..100 as stored; only leaving the edit clamps them
             // (see OptionsTest).
             EXPECT_EQ(Text(Main->SecLen), "500");
             EXPECT_EQ(Text(Main->SecBegin), "-3");
         }},
        {"[zorudozuzev]\nWorkName=\n", [] { EXPECT_EQ(Text(Main->WorkName), ""); }},
        {"[zorudozuzev]\nDrive=3\nQIndex=10\n",
         [] {
             // The fixture has two drives, so Drive=3 matches none, and QIndex=10 is past the ten
             // entries: both end with no selection.
             EXPECT_EQ(Main->Drive->currentIndex(), -1);
             EXPECT_EQ(Main->Quality->currentIndex(), -1);
         }},
        {"[zorudozuzev]\nDrive=1\nQIndex=-1\n",
         [] {
             // A negative QIndex also gives no selection, while a valid Drive is still applied.
             EXPECT_EQ(Main->Drive->currentIndex(), 1);
             EXPECT_EQ(Main->Quality->currentIndex(), -1);
         }},
        {"[ZoruDozuzev]\n workfolder = \"/музыка/intro\" \nWORKNAME='мой диск'\n",
         [] {
             // Section and key names match regardless of case, spaces around keys and values are
             // dropped, and one pair of double or single quotes is removed from a value.
             EXPECT_EQ(Text(Main->WorkFolder), "/музыка/intro");
             EXPECT_EQ(Text(Main->WorkName), "мой диск");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteSettings(c.file);
        // Resetting FirstShow makes the next Start load the file again; a later showing keeps the
        // edits instead (see LaterShowingsKeepTheEdits).
        FirstShow = true;
        Start();
        c.check();
        // Destroying the forms makes the next Start build fresh ones.
        Application->DestroyForms();
    }
}

TEST_F(SettingsTest, LaterShowingsKeepTheEdits) {
    WriteSettings("[zorudozuzev]\nWorkName=stored\n");
    Start();
    Main->WorkName->setText(QStringLiteral("edited"));
    // Hiding and showing again is a later showing, so the stored "stored" must not come back.
    Main->Hide();
    Main->Show();
    EXPECT_EQ(Text(Main->WorkName), "edited");
}

// Saving updates known keys in place and appends the missing ones in a fixed order at the end of
// their section, before the next section. Comments, unknown keys and other sections stay as they
// were.
TEST_F(SettingsTest, ClosingWritesAllSevenKeysInOrderAndKeepsOtherLines) {
    WriteSettings("; kept\n[zorudozuzev]\nQIndex=3\nUnknown=x\n[Other]\nA=1\n");
    Start();
    // QIndex=3 comes back as 2 because checking UseVBR below switches to the VBR list and selects
    // its default entry Q+2.
    Main->Drive->setCurrentIndex(1);
    Main->WorkFolder->setText(QStringLiteral("/музыка"));
    // Setting the text programmatically does not pass through focus-out, so " 500 " is saved as it
    // is, neither trimmed nor clamped.
    Main->SecLen->setText(QStringLiteral(" 500 "));
    Main->UseVBR->setChecked(true);
    // Saving happens when the window closes; close must report success and end the application.
    EXPECT_TRUE(Main->close());
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(ReadSettings(), "; kept\n[zorudozuzev]\nQIndex=2\nUnknown=x\nDrive=1\n"
                              "WorkFolder=/музыка\nWorkName=cd-intro\nSecBegin=0\nSecLen= 500 \n"
                              "UseVBR=1\n[Other]\nA=1\n" +
                                  DefaultExtras);

    // A fresh file gets the keys in their order; no selection is written as -1.
    std::filesystem::remove(settings_);
    // The window can be shown again after closing. With the file removed, this save writes every
    // key afresh in the fixed order.
    Main->Show();
    Main->Quality->setCurrentIndex(-1);
    Main->Drive->setCurrentIndex(-1);
    EXPECT_TRUE(Main->close());
    EXPECT_EQ(ReadSettings(), "[zorudozuzev]\nDrive=-1\nWorkFolder=/музыка\nWorkName=cd-intro\n"
                              "SecBegin=0\nSecLen= 500 \nUseVBR=1\nQIndex=-1\n" +
                                  DefaultExtras);
}

// The settings path becomes a folder only after Start, so loading succeeded and only the save on
// close fails. It is reported as an error box, but close still succeeds and ends the application.
TEST_F(SettingsTest, UnwritableSettingsFileIsReportedAndTheWindowStillCloses) {
    Start();
    // A folder in the file's place cannot be written, whoever runs the test.
    std::filesystem::create_directory(settings_);
    EXPECT_TRUE(Main->close());
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(Application->Terminated());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, "Unable to write to " + settings_);
    EXPECT_EQ(dialogs.requests[0].flags, MB_OK | MB_ICONERROR);
    EXPECT_TRUE(std::filesystem::is_empty(settings_)) << "no half-written file is left beside it";
}

// A settings file that is there but cannot be read (a folder in its place, whoever runs the test;
// a file of mode 000 behaves alike for a user other than root): the window works on defaults,
// says once that its settings will not be saved, and closing writes nothing and is not held up.
TEST_F(SettingsTest, AnUnreadableSettingsFileIsToldOnceAndNeverWrittenOver) {
    // The folder holds one file, so the count at the end shows the close neither added nor removed
    // anything inside it.
    std::filesystem::create_directory(settings_);
    std::ofstream(settings_ + "/mine") << "kept";
    Start();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, TDialogRequest::TKind::MessageBox);
    // The message names the path and the system's reason, and its two lines are joined by a
    // carriage return.
    EXPECT_EQ(dialogs.requests[0].text, "Файл настроек " + settings_ +
                                            " не читается: Это каталог.\rНастройки в этом "
                                            "окне не будут сохранены.");
    EXPECT_EQ(dialogs.requests[0].flags, MB_OK | MB_ICONWARNING);
    EXPECT_EQ(Text(Main->WorkName), "cd-intro");

    // The edit and the hide/show cycle give the close something it could have saved.
    Main->WorkName->setText(QStringLiteral("changed"));
    Main->Hide();
    Main->Show();
    EXPECT_TRUE(Main->close());
    EXPECT_FALSE(Main->isVisible());
    EXPECT_TRUE(Application->Terminated());
    // The only dialog is still the one shown at loading; the close adds none.
    EXPECT_EQ(dialogs.requests.size(), 1u) << "told once, at the loading";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(settings_),
                            std::filesystem::directory_iterator()),
              1);
    // No entry of the work folder may carry ".new-" in its name, so the close left no side file
    // behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().string().find(".new-"), std::string::npos) << entry.path();
}

// The settings path lies under two folders that do not exist yet. SettingsFileName must be set as
// well as settings_ before Start, and the close must create the whole path.
TEST_F(SettingsTest, SavingCreatesTheMissingConfigurationFolder) {
    settings_ = Path("config/vozodaz/vozodaz.ini");
    SettingsFileName = settings_;
    Start();
    EXPECT_TRUE(Main->close());
    EXPECT_TRUE(std::filesystem::exists(settings_));
}

// --- disc status monitor ---

using MonitorTest = GuiTest;

TEST_F(MonitorTest, StatusFollowsTheDriveAndReadsADiscOncePerArrival) {
    // One track of 176400 * 61 bytes: 61 seconds, shown as "01:01".
    auto drive = DiscDrive("Scripted", {176400 * 61});
    drive->ready = false;
    drives = {drive};
    Start();
    // With the timer stopped, only the explicit polls in the loop below run.
    Main->Timer1->stop();
    // Each step sets the drive's state before one poll and gives the expected status and whether
    // that poll reads the track list. Only a poll that sees the drive turn ready reads it. After
    // it stops being ready, the first poll still shows the disc and the next shows "Анализ"; an
    // open door shows at once.
    const struct {
        bool ready;
        bool doorOpen;
        const char* status;
        bool readsDisc;
    } steps[] = {
        {false, false, "Анализ", false},
        {true, false, "Диск в приводе", true},
        {true, false, "Диск в приводе", false},
        {false, false, "Диск в приводе", false}, // one poll late
        {false, false, "Анализ", false},
        {false, true, "Дверца открыта", false},
        {true, true, "Диск в приводе", true},
        {false, false, "Диск в приводе", false},
        {false, true, "Дверца открыта", false},
        {false, false, "Анализ", false},
    };
    int step = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(step++);
        drive->ready = s.ready;
        drive->doorOpen = s.doorOpen;
        // The count is taken before the poll, so the difference counts only the reads made by this
        // poll.
        const int asked = drive->getTracksCalls;
        Main->Timer1Timer(Main->Timer1);
        EXPECT_EQ(Text(Main->Status), s.status);
        EXPECT_EQ(drive->getTracksCalls - asked, s.readsDisc ? 1 : 0);
        // DiscPresent follows ready on the same poll, even on the step where the status text is
        // still one poll late.
        EXPECT_EQ(DiscPresent, s.ready);
        // The disc's details stay after it is gone.
        if (step > 1) {
            // step was already advanced by SCOPED_TRACE, so this holds from the first arrival
            // onward.
            EXPECT_EQ(Text(Main->Tracks), "1");
            EXPECT_EQ(Text(Main->FullLen), "01:01");
        }
    }
}

// Each case starts with DiscPresent false and a first showing, so its single poll is an arrival
// that reads the disc. Example: 30 + 44 minutes give "01:14:00"; 59 min 59 s plus a zero-length
// track give "59:59" with a count of 2.
TEST_F(MonitorTest, TrackCountAndTotalLengthOfTheDisc) {
    const uint32_t minute = 176400 * 60;
    const struct {
        std::vector<uint32_t> lengths;
        bool overrideCount;
        uint32_t count;
        const char* tracks;
        const char* total;
    } cases[] = {
        // 74 minutes over three tracks; a failing track length is skipped.
        {{minute * 30, 0xFFFFFFFF, minute * 44}, false, 0, "3", "01:14:00"},
        {{minute * 59 + 176400 * 59, 0}, false, 0, "2", "59:59"},
        {{}, false, 0, "0", "00:00"},
        {{minute}, true, 0xFFFFFFFF, "-1", "00:00"},
        {{minute}, true, 0xFFFFFFFE, "-2", "00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tracks);
        auto drive = DiscDrive("Disc", c.lengths);
        // A track count of 0xFFFFFFFF or 0xFFFFFFFE is shown as the signed -1 or -2, and no length
        // is added, so the total stays "00:00".
        if (c.overrideCount)
            drive->trackCount = c.count;
        drives = {drive};
        DiscPresent = false;
        FirstShow = true;
        Start();
        Main->Timer1Timer(Main->Timer1);
        EXPECT_EQ(Text(Main->Status), "Диск в приводе");
        EXPECT_EQ(Text(Main->Tracks), c.tracks);
        EXPECT_EQ(Text(Main->FullLen), c.total);
        Application->DestroyForms();
    }
}

// Drive A of the fixture holds two tracks totalling 30 seconds. A user pick of a drive reads it at
// once into Tracks and FullLen, but leaves the status and DiscPresent to the polls.
TEST_F(MonitorTest, PickingADriveReadsItAtOnceAndNoSelectionPollsDriveMinusOne) {
    Start();
    Main->Timer1Timer(Main->Timer1);
    EXPECT_EQ(Text(Main->Tracks), "2");
    EXPECT_EQ(Text(Main->FullLen), "00:30");
    ASSERT_TRUE(DiscPresent);

    // The user picks the empty drive: its answers are shown, the monitor state stays.
    QTest::keyClick(Main->Drive, Qt::Key_Down);
    EXPECT_EQ(Main->Drive->currentIndex(), 1);
    EXPECT_EQ(Text(Main->Tracks), "-1");
    EXPECT_EQ(Text(Main->FullLen), "00:00");
    EXPECT_EQ(Text(Main->Status), "Диск в приводе");
    EXPECT_TRUE(DiscPresent);
    // As with any departure, the first poll still shows the disc and the second shows "Анализ".
    Main->Timer1Timer(Main->Timer1);
    Main->Timer1Timer(Main->Timer1);
    EXPECT_EQ(Text(Main->Status), "Анализ");

    // Selections made by the program do not count as a pick.
    Main->Drive->setCurrentIndex(0);
    EXPECT_EQ(Text(Main->Tracks), "-1");

    // With no selection the poll asks drive -1, which is not ready.
    Main->Drive->setCurrentIndex(-1);
    Main->Timer1Timer(Main->Timer1);
    EXPECT_EQ(Text(Main->Status), "Анализ");
}

TEST_F(MonitorTest, ADriveTheUserMayNotOpenIsExplainedOnceWithTheFix) {
    // Drive B (empty) says nothing; a locked drive keeps the status texts and tells why, once.
    auto locked = std::make_shared<CdTestDrive>();
    locked->description = "HL-DT-ST DVDRAM (/dev/sr1)";
    locked->ready = false;
    locked->status = CdDriveStatus{CdState::NoPermission, "no permission to open /dev/sr1"};
    drives.push_back(locked);
    Start();
    Main->Timer1->stop();
    Main->Drive->setCurrentIndex(1);
    // One poll of the empty drive B first, which must produce no dialog.
    Main->Timer1Timer(Main->Timer1);
    Main->Drive->setCurrentIndex(2);
    // Three polls of the locked drive must still yield a single message; its status text stays the
    // usual one.
    for (int poll = 0; poll < 3; ++poll)
        Main->Timer1Timer(Main->Timer1);
    EXPECT_EQ(Text(Main->Status), "Анализ");
    EXPECT_EQ(dialogs.Texts(),
              std::vector<std::string>{"Нет доступа к приводу HL-DT-ST DVDRAM (/dev/sr1).\rЧтобы "
                                       "читать диски, добавьте себя в группу cdrom\r(sudo adduser "
                                       "$USER cdrom) и войдите в систему заново."});
}

// The two images follow the fixture drives as indexes 2 and 3, and both are refused by the CD
// layer.
TEST_F(MonitorTest, AnImageThatCannotBeUsedSaysSoWithItsReasonAndTellsOnce) {
    // A missing image and a sheet whose data file is gone: the CD layer refuses both at once.
    const std::string missing = Path("missing.cue");
    const std::string broken = Path("broken.cue");
    std::ofstream(broken) << "FILE \"gone.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    ::setenv("VOZODAZ_DISC_IMAGES", (missing + ":" + broken).c_str(), 1);
    Start();
    ::unsetenv("VOZODAZ_DISC_IMAGES");
    Main->Timer1->stop();
    // The tooltip carries the reason the CD layer gives (as --list-drives prints it).
    const struct {
        int drive;
        const char* status;
        bool reason;
    } steps[] = {
        {2, "Привод недоступен", true}, {2, "Привод недоступен", true},
        {0, "Диск в приводе", false},   {3, "Привод недоступен", true},
        {1, "Анализ", false},           {2, "Привод недоступен", true},
    };
    // The steps revisit drive 2 three times. The reason must appear in the tooltip on every visit,
    // while the dialog must appear only once per image.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.drive);
        Main->Drive->setCurrentIndex(step.drive);
        Main->Timer1Timer(Main->Timer1);
        EXPECT_EQ(Text(Main->Status), step.status);
        // The expected reason comes straight from the CD layer for the same index; usable drives
        // must leave the tooltip empty.
        const std::string reason = CdGetDriveStatus(static_cast<DWORD>(step.drive)).reason;
        EXPECT_EQ(Main->Status->toolTip().toStdString(), step.reason ? reason : "");
        if (step.reason) {
            // A non-empty reason keeps the tooltip comparison from passing on two empty strings.
            EXPECT_FALSE(reason.empty());
        }
    }
    // One message per image, naming it and the reason.
    const std::vector<std::string> told = dialogs.Texts();
    // Two messages, though drive 2 was selected three times.
    ASSERT_EQ(told.size(), 2u);
    // Messages come in the order of first selection: told[0] is drive 2 and told[1] is drive 3.
    for (DWORD drive : {2u, 3u})
        EXPECT_EQ(told[drive - 2], std::string("Привод ") + BASS_CD_GetDriveDescription(drive) +
                                       " недоступен:\r" + CdGetDriveStatus(drive).reason);
}

// Before the first poll the status shows "-". Waiting 1300 ms lets the real 1000 ms timer fire at
// least once on its own.
TEST_F(MonitorTest, TheTimerPollsOnItsOwn) {
    Start();
    EXPECT_EQ(Text(Main->Status), "-");
    QTest::qWait(1300);
    EXPECT_EQ(Text(Main->Status), "Диск в приводе");
    EXPECT_EQ(Text(Main->Tracks), "2");
}

// BytesToTimeStr divides by 176400 and drops the remainder, so 176399 gives "00:00". 783216000 /
// 176400 = 4440 s = "01:14:00". 0xFFFFFFFF / 176400 = 24347 s = 6 h 45 min 47 s. Hours appear only
// from 3600 s on and widen as needed, e.g. 360000 s gives "100:00:00".
TEST(TimeUtils, TimeTexts) {
    const struct {
        uint32_t bytes;
        const char* text;
    } byteCases[] = {
        {0, "00:00"},
        {176399, "00:00"},
        {176400, "00:01"},
        {783216000, "01:14:00"},
        {176400u * 3599, "59:59"},
        {0xFFFFFFFF, "06:45:47"},
    };
    for (const auto& c : byteCases)
        EXPECT_EQ(BytesToTimeStr(c.bytes), c.text) << c.bytes;
    const struct {
        int32_t seconds;
        const char* text;
    } secondCases[] = {
        {0, "00:00"},       {59, "00:59"},         {60, "01:00"},
        {3599, "59:59"},    {3600, "01:00:00"},    {3661, "01:01:01"},
        {4440, "01:14:00"}, {360000, "100:00:00"}, {3600 * 1000 + 5, "1000:00:05"},
    };
    for (const auto& c : secondCases)
        EXPECT_EQ(SecondsToTimeStr(c.seconds), c.text) << c.seconds;
}

// --- options ---

using OptionsTest = GuiTest;

// Each value is typed into a focused edit, and focus then moves away. Empty, non-numeric, negative
// and larger-than-int32 input all become 0, above 100 becomes 100, and leading zeros and a leading
// space are dropped. 2147483647 still fits an int, so it is clamped to 100, unlike 2147483648.
TEST_F(OptionsTest, LeavingTheSecondEditsClampsThemToZeroToHundred) {
    Start();
    // The window must be active for focus changes to deliver the focus-out events that trigger the
    // clamping.
    QApplication::setActiveWindow(Main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    const struct {
        TLabeledEdit* edit;
        const char* typed;
        const char* left;
    } cases[] = {
        {Main->SecLen, "", "0"},
        {Main->SecLen, "abc", "0"},
        {Main->SecLen, "-5", "0"},
        {Main->SecLen, "150", "100"},
        {Main->SecLen, "007", "7"},
        {Main->SecLen, "100", "100"},
        {Main->SecBegin, "42", "42"},
        {Main->SecBegin, " 42", "42"},
        {Main->SecBegin, "2147483648", "0"},
        {Main->SecBegin, "99999999999", "0"},
        {Main->SecBegin, "2147483647", "100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        c.edit->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(c.edit->hasFocus());
        c.edit->setText(QString::fromUtf8(c.typed));
        Main->WorkName->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(Text(c.edit), c.left);
    }
    // The other edit is left alone; losing the window's focus is no exit.
    Main->SecLen->setText(QStringLiteral("500"));
    Main->SecLen->setFocus(Qt::TabFocusReason);
    // A focus-out whose reason is the window losing activation is no exit, so the 500 set
    // programmatically stays; SecBegin keeps the 100 from the last case.
    QFocusEvent windowLost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(Main->SecLen, &windowLost);
    EXPECT_EQ(Text(Main->SecLen), "500");
    EXPECT_EQ(Text(Main->SecBegin), "100");
}

// Checking the box swaps in the VBR list and selects Q+2 whatever was selected before (index 7
// here). Unchecking swaps back and selects "128".
TEST_F(OptionsTest, TheCheckBoxChoosesTheListAndItsDefaultEntry) {
    Start();
    Main->Quality->setCurrentIndex(7);
    QTest::mouseClick(Main->UseVBR, Qt::LeftButton);
    EXPECT_TRUE(Main->UseVBR->isChecked());
    EXPECT_EQ(Items(Main->Quality), VbrList);
    EXPECT_EQ(Main->Quality->currentText().toStdString(), "Q+2");
    Main->Quality->setCurrentIndex(9);
    QTest::mouseClick(Main->UseVBR, Qt::LeftButton);
    EXPECT_EQ(Items(Main->Quality), BitrateList);
    EXPECT_EQ(Main->Quality->currentText().toStdString(), "128");

    // Called directly, FillQualityList refills ten entries but selects none.
    Main->FillQualityList();
    EXPECT_EQ(Main->Quality->count(), 10);
    EXPECT_EQ(Main->Quality->currentIndex(), -1);
}

// dialogs.folders answers the browsers in turn: the first confirms a path, and the second, an
// empty string, cancels.
TEST_F(OptionsTest, FolderBrowserConfirmReplacesTheFolderCancelKeepsIt) {
    WriteSettings("[zorudozuzev]\nWorkFolder=" + folder_ + "\n");
    Start();
    dialogs.folders = {"/chosen/folder", ""};
    QTest::mouseClick(Main->SelFolder, Qt::LeftButton);
    EXPECT_EQ(Text(Main->WorkFolder), "/chosen/folder");
    QTest::mouseClick(Main->SelFolder, Qt::LeftButton);
    EXPECT_EQ(Text(Main->WorkFolder), "/chosen/folder");
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, TDialogRequest::TKind::SelectDirectory);
    EXPECT_EQ(dialogs.requests[0].caption, "Укажите папку для сохранения результатов");
    // Each browser starts at the folder the edit holds.
    EXPECT_EQ(dialogs.requests[0].directory, folder_);
    EXPECT_EQ(dialogs.requests[1].directory, "/chosen/folder");
}

// --- the Start command's checks ---

using StartCommandTest = GuiTest;

TEST_F(StartCommandTest, ChecksTheDiscAndTheWorkFolderBeforeAJob) {
    // Drive A's disc gets audio to capture: one second of silence per track.
    drives[0]->tracks.resize(2);
    for (CdTestTrack& track : drives[0]->tracks)
        track.pcm.assign(176400, 0);
    const std::string file = Path("a-file");
    std::ofstream(file) << "x";
    const std::string deep = Path("one/two/three");
    // answer replies to the yes/no question, and texts lists every dialog in order. A folder
    // browser appears in texts as an empty string, since it has no text of its own.
    const struct {
        const char* name;
        int drive;
        std::string folder;
        int answer;
        std::vector<std::string> texts;
        bool jobRuns;
        std::string browsed = {}; // the folder the browser confirms ("": it is cancelled)
    } cases[] = {
        {"no disc", 1, folder_, IDYES, {"Диск не готов."}, false},
        {"existing folder", 0, folder_, IDYES, {}, true},
        {"missing folder, yes",
         0,
         deep,
         IDYES,
         {"Рабочая папка не существует!\rПопробовать ее создать?"},
         true},
        {"missing folder, no",
         0,
         Path("no/such"),
         IDNO,
         {"Рабочая папка не существует!\rПопробовать ее создать?"},
         false},
        {"a file in the way",
         0,
         file,
         IDYES,
         {"Рабочая папка не существует!\rПопробовать ее создать?",
          "Ошибка создания рабочей папки\r" + file + ":\rФайл уже существует"},
         false},
        {"below a file",
         0,
         file + "/sub",
         IDYES,
         {"Рабочая папка не существует!\rПопробовать ее создать?",
          "Ошибка создания рабочей папки\r" + file + "/sub:\rФайл уже существует"},
         false},
        {"empty folder, browser cancelled",
         0,
         " ",
         IDYES,
         {"Не выбрана рабочая папка.\rВыбрать ее сейчас?", ""},
         false},
        {"empty folder, not browsed",
         0,
         "",
         IDNO,
         {"Не выбрана рабочая папка.\rВыбрать ее сейчас?"},
         false},
        {"empty folder, browsed",
         0,
         "",
         IDYES,
         {"Не выбрана рабочая папка.\rВыбрать ее сейчас?", ""},
         true,
         folder_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FirstShow = true;
        Start();
        // Drive 1 has no disc, so the "no disc" case stops at the first check, before the folder
        // is looked at.
        Main->Drive->setCurrentIndex(c.drive);
        Main->WorkFolder->setText(QString::fromStdString(c.folder));
        // One second keeps each job short.
        Main->SecLen->setText(QStringLiteral("1"));
        dialogs.requests.clear();
        // One answer and one browse result are queued per case, so a dialog beyond the expected
        // ones would find nothing queued.
        dialogs.answers = {c.answer};
        dialogs.folders = {c.browsed};
        QTest::mouseClick(Main->StartButton, Qt::LeftButton);

        EXPECT_EQ(dialogs.Texts(), c.texts);
        // Showing the dialog sets its flag: it tells whether the job's window swap happened.
        EXPECT_EQ(Process->ModalResult(), c.jobRuns ? mrOk : mrNone);
        EXPECT_TRUE(Main->isVisible());
        EXPECT_FALSE(Process->isVisible());
        // With drive 0 the first dialog is always the yes/no question about the folder, so its
        // caption and flags are checked.
        if (c.texts.size() >= 1 && c.drive == 0) {
            EXPECT_EQ(dialogs.requests[0].caption, "SONVEL! intro");
            EXPECT_EQ(dialogs.requests[0].flags, MB_YESNO | MB_ICONQUESTION);
        }
        // A second dialog that is a message box is an error; a browser request is skipped here.
        if (c.texts.size() == 2 && dialogs.requests[1].kind == TDialogRequest::TKind::MessageBox) {
            EXPECT_EQ(dialogs.requests[1].flags, MB_OK | MB_ICONERROR);
        }
        Application->DestroyForms();
    }
    // Only the case answered yes created its nested path, and the case answered no left its parent
    // absent.
    EXPECT_TRUE(DirectoryExists(deep));
    EXPECT_FALSE(DirectoryExists(Path("no")));
}

// --- the layout ---

using LayoutTest = GuiTest;

// Equal minimum and maximum sizes fix the window at 338x433, and the flags leave close and the
// system menu but no minimize or maximize.
TEST_F(LayoutTest, WindowsHaveTheirSizesFramesAndTabOrder) {
    Start();
    EXPECT_EQ(Main->size(), QSize(338, 433));
    EXPECT_EQ(Main->minimumSize(), Main->maximumSize());
    EXPECT_EQ(Main->windowTitle(), "SONVEL! intro");
    const Qt::WindowFlags flags = Main->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

    // The expected tab order ends with WorkFolder again, so the chain must wrap back to the start.
    const std::vector<QWidget*> order = {
        Main->WorkFolder,  Main->WorkName,     Main->SecBegin,     Main->SecLen,    Main->SelFolder,
        Main->StartButton, Main->Quality,      Main->UseVBR,       Main->Drive,     Main->Button1,
        Main->Button2,     Main->ExtrasButton, Main->TracksButton, Main->WorkFolder};
    // Walking the focus chain skips widgets that take no tab focus, such as labels.
    QWidget* widget = order.front();
    for (size_t i = 1; i < order.size(); ++i) {
        do
            widget = widget->nextInFocusChain();
        while (!(widget->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(widget, order[i]) << i << " " << widget->objectName().toStdString();
    }
    EXPECT_EQ(Main->focusWidget(), Main->WorkFolder);
    // No button is default or auto-default, so Enter in an edit presses none of them.
    for (QPushButton* button : Main->findChildren<QPushButton*>())
        EXPECT_FALSE(button->isDefault() || button->autoDefault())
            << button->objectName().toStdString();
}

// Every caption must be readable in full in its control.
void ExpectTextsFit(QWidget* form) {
    // A word-wrapped label must be tall enough for its text at its current width.
    for (QLabel* label : form->findChildren<QLabel*>()) {
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << label->objectName().toStdString();
            continue;
        }
        // Other labels need the full text's width and at least one line of height.
        const int width = label->fontMetrics().horizontalAdvance(label->text());
        EXPECT_LE(width, label->width()) << label->objectName().toStdString();
        EXPECT_GE(label->height(), label->fontMetrics().height())
            << label->objectName().toStdString();
    }
    // A group title needs its text width plus 16 pixels of frame.
    for (QGroupBox* group : form->findChildren<QGroupBox*>())
        EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width())
            << group->objectName().toStdString();
    for (QCheckBox* box : form->findChildren<QCheckBox*>())
        EXPECT_LE(box->sizeHint().width(), box->width()) << box->objectName().toStdString();
    // A button needs its text width plus 6 pixels.
    for (QPushButton* button : form->findChildren<QPushButton*>())
        EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6, button->width())
            << button->objectName().toStdString();
}

// With the 11-pixel font, the longest texts the monitor and the job write are set first. Each
// status text is checked in turn, since all three share one label.
TEST_F(LayoutTest, EveryTextFitsItsControl) {
    Start();
    EXPECT_EQ(Main->font().pixelSize(), 11);
    // The longest texts the monitor and the job write.
    Main->FullLen->setText(QStringLiteral("100:00:00"));
    Process->GrabLabel->setText(QStringLiteral("Захват дорожки 99/99"));
    Process->LameLabel->setText(QStringLiteral("Компрессия: 100%"));
    for (const char* status : {"Диск в приводе", "Дверца открыта", "Привод недоступен"}) {
        SCOPED_TRACE(status);
        Main->Status->setText(QString::fromUtf8(status));
        ExpectTextsFit(Main);
    }
    ExpectTextsFit(Process);
    // The extras dialog is built on the stack, parented to Main, only to measure its controls.
    TExtrasForm extras(Main);
    ExpectTextsFit(&extras);
}

} // namespace
