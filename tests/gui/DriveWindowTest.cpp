// The window on the emulated CD drive (tests/emulated-drive, preloaded), end to end: one table of
// drive situations, each checking what the user sees (the status line, the track count, the
// message boxes, how the progress dialog ends) and the files left in the work folder. While the
// drive spins up, reads a TOC slowly after a disc goes in, or hangs, a 10 ms timer measures the
// longest stall of the event loop; the figures are printed and written to
// drive-window-figures.txt in the working folder. Only a lenient bound is checked (1 s: a
// synchronous 2 s spin-up would pass it), never a time.
//
// The drive must be preloaded when the process starts, so each situation runs in a child: this
// program again, with the drive in its environment and only DriveWindowChild named.

#include "GuiTestSupport.h"

#include "app/SoundOutput.h"
#include "app/TracksForm.h"
#include "app/zorudozuzev.h"
#include "cdaudio/CdCalls.h"
#include "cdaudio/CdTestSetup.h"
#include "job/ProcessForm.h"
#include "platform/LabeledEdit.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PulseRecorder.h"
#include "tests/support/PulseServer.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/WmPing.h"
#include "tests/support/XvfbServer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

class DriveWindowChild;

namespace {

// The child's folder: disc.cue (5 s, 4 s and 6 s tracks: track 2 starts at sector 375, track 3
// at 675), other.cue (two tracks), scratched.cue (two 20 s tracks: track 2 starts at sector
// 1500), the control file, the drive's log and the figures.
fs::path Folder() {
    const char* folder = std::getenv("VOZODAZ_WINDOW_FOLDER");
    return folder ? fs::path(folder) : fs::path();
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Control(const std::string& line) {
    std::ofstream(Folder() / "control", std::ios::app) << line << "\n";
}

// Whether the drive's log shows a read from a sector in [first, end).
bool ReadIn(int first, int end) {
    std::istringstream lines(ReadText(Folder() / "drive.log"));
    std::string device, what, line;
    int at = 0, count = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        if (words >> device >> what >> at >> count && what == "read" && at >= first && at < end)
            return true;
    }
    return false;
}

// How many times the drive's log shows the tray opened by the program.
size_t Ejects() {
    const std::string log = ReadText(Folder() / "drive.log");
    size_t count = 0;
    for (size_t at = log.find("/dev/sr0 eject\n"); at != std::string::npos;
         at = log.find("/dev/sr0 eject\n", at + 1))
        ++count;
    return count;
}

// A figure for the closing note, passed up to the parent.
void Figure(const std::string& name, qint64 ms) {
    std::cout << "window figures: " << name << " " << ms << " ms\n";
}

// The longest gap between the ticks of a 10 ms timer while it runs.
class StallMeter {
  public:
    StallMeter() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        clock_.start();
        timer_.start();
    }
    qint64 Stop() {
        timer_.stop();
        return std::max(longest_, clock_.elapsed());
    }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Lets the event loop run until done() holds or 20 s have passed.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

std::string StatusText() {
    return Main->Status->text().toStdString();
}

// Where a situation is watched from outside: a private X server whose window-manager pings the
// window must answer, or a private sound server whose output is recorded.
// Window: the time from the program's start until its window shows, on a private X server.
enum class Outside { None, Pings, Sound, Window };

// The window's situations: the emulated drive's options and what the user does and sees; the
// disc in the drive (disc.cue unless named) and what watches from outside.
struct Situation {
    const char* name;
    const char* options;
    std::function<void(DriveWindowChild&)> script;
    Outside outside = Outside::None;
    const char* disc = "disc.cue";
    // The drives are found as the program finds them (sysfs), not named to it.
    bool findDrives = false;
};

// The track dialog as the main window opens it, shown beside it (not modal), with an output that
// plays nothing unless a sound server is given.
std::unique_ptr<TTracksForm> TracksDialog() {
    if (std::getenv("PULSE_SERVER") == nullptr) {
        auto record = std::make_shared<TNullSoundOutput::TRecord>();
        SetSoundOutputFactory([record] { return std::make_unique<TNullSoundOutput>(record); });
    }
    auto form = std::make_unique<TTracksForm>(Main->IntroRequest(), Main);
    form->show();
    return form;
}

// The drive hangs 6 s from now; act runs meanwhile, and the event loop's longest stall from the
// hang to 1.5 s later is the figure name.
qint64 WhileTheDriveHangs(const std::string& name, const std::function<void()>& act) {
    Control("hang 6000");
    QTest::qWait(100);
    StallMeter meter;
    act();
    QTest::qWait(1500);
    const qint64 stall = meter.Stop();
    Figure(name, stall);
    // The pings from outside end here, while the window is still there to answer them.
    std::ofstream(Folder() / "pings-end").close();
    QTest::qWait(300);
    return stall;
}

} // namespace

// The window on /dev/sr0, the emulated drive, with the work folder work/ holding an earlier intro.
class DriveWindowChild : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        drives.clear();
        CdUseRealDrives(true);
        // The drives as the program finds them, or /dev/sr0 alone.
        if (std::getenv("VOZODAZ_WINDOW_FIND_DRIVES") == nullptr)
            CdUseDevicePaths({"/dev/sr0"});
        fs::create_directory(Work());
        std::ofstream(Work() / "cd-intro.mp3") << "earlier intro";
        Start();
        Main->WorkFolder->setText(QString::fromStdString(Work().string()));
        Main->SecLen->setText(QStringLiteral("2"));
    }
    void TearDown() override {
        GuiTest::TearDown();
        CdUseDevicePaths({});
    }

  public:
    using GuiTest::dialogs;
    fs::path Work() const { return fs::path(folder_) / "work"; }
    size_t WorkFiles() const {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(Work()), fs::directory_iterator()));
    }
    bool EarlierIntroStays() const { return ReadText(Work() / "cd-intro.mp3") == "earlier intro"; }
    std::string Dialogs() const {
        std::string all;
        for (const std::string& text : dialogs.Texts())
            all += text + "\n";
        return all;
    }
    void WaitForDisc() {
        ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; })) << StatusText();
    }
    // Clicks Start; while the job runs, during() is called every 20 ms until it answers true.
    void RunJob(const std::function<bool()>& during = [] { return true; }) {
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (during())
                timer.stop();
        });
        timer.start();
        QTest::mouseClick(Main->StartButton, Qt::LeftButton);
    }
    // Runs the job and, once track 2 is being read, gives the drive the command.
    void RunJobAndMidCapture(const std::string& command) {
        RunJob([&] {
            if (!ReadIn(400, 675))
                return false;
            Control(command);
            return true;
        });
    }
};

namespace {

void ExpectFinishedIntro(DriveWindowChild& t) {
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(Process->ModalResult(), mrOk);
    EXPECT_NE(ReadText(t.Work() / "cd-intro.mp3"), "earlier intro");
    EXPECT_EQ(t.WorkFiles(), 1u);
}

std::vector<std::string> SeriesEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < Process->SeriesList->count(); ++i)
        entries.push_back(Process->SeriesList->item(i)->text().toStdString());
    return entries;
}

void ExpectDriveError(DriveWindowChild& t, const std::string& cause) {
    // The window's disc monitor may tell of a drive gone besides, under the job's dialog.
    const std::string text = t.Dialogs();
    EXPECT_EQ(std::count_if(t.dialogs.requests.begin(), t.dialogs.requests.end(),
                            [](const TDialogRequest& r) {
                                return r.text.find("Ошибка чтения") != std::string::npos;
                            }),
              1)
        << text;
    EXPECT_NE(text.find("Ошибка чтения дорожки 2 на 0:0"), std::string::npos) << text;
    EXPECT_NE(text.find("(привод VOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)): " + cause),
              std::string::npos)
        << text;
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(t.EarlierIntroStays());
    EXPECT_EQ(t.WorkFiles(), 1u);
}

const Situation Situations[] = {
    {"clean", "spinup=20,seek=10",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         EXPECT_EQ(Main->Tracks->text().toStdString(), "3");
         t.RunJob();
         EXPECT_TRUE(t.dialogs.requests.empty()) << t.Dialogs();
         ExpectFinishedIntro(t);
     }},
    // The first TOC read after the stopped disc spins up takes 2 s: the window shows the drive
    // being analysed meanwhile and stays responsive.
    {"slow spin-up", "spinup=2000,seek=10",
     [](DriveWindowChild& t) {
         StallMeter meter;
         bool analysing = false;
         EXPECT_TRUE(WaitFor([&] {
             analysing = analysing || StatusText() == "Анализ";
             return StatusText() == "Диск в приводе";
         })) << StatusText();
         const qint64 stall = meter.Stop();
         Figure("stall while the drive spins up (spinup=2000)", stall);
         EXPECT_LT(stall, 1000);
         EXPECT_TRUE(analysing);
         EXPECT_EQ(Main->Tracks->text().toStdString(), "3");
         t.RunJob();
         ExpectFinishedIntro(t);
     }},
    {"scratch", "spinup=20,seek=10,speed=100,scratch=400-420",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         t.RunJob();
         ASSERT_EQ(t.dialogs.requests.size(), 1u) << t.Dialogs();
         EXPECT_EQ(t.Dialogs(), "Дорожка 2, 0:00: не читается, пропущено 280 мс\n");
         ExpectFinishedIntro(t);
     }},
    {"jitter", "spinup=20,seek=10,speed=50,jitter=4",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         t.RunJob();
         EXPECT_TRUE(t.dialogs.requests.empty()) << t.Dialogs();
         ExpectFinishedIntro(t);
     }},
    {"tray opened mid-capture", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         t.RunJobAndMidCapture("tray open");
         ExpectDriveError(t, "лоток открыт");
         EXPECT_TRUE(WaitFor([] { return StatusText() == "Дверца открыта"; })) << StatusText();
     }},
    {"pulled out mid-capture", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         t.RunJobAndMidCapture("unplug");
         ExpectDriveError(t, "устройства /dev/sr0 больше нет");
         EXPECT_TRUE(WaitFor([] { return StatusText() == "Привод недоступен"; })) << StatusText();
     }},
    // The drive stops answering for 30 s while track 2 is read: Cancel still ends the job.
    {"hung", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         std::optional<StallMeter> meter;
         QElapsedTimer hung;
         QElapsedTimer cancelled;
         t.RunJob([&] {
             if (!meter) {
                 if (!ReadIn(400, 675))
                     return false;
                 Control("hang 30000");
                 meter.emplace();
                 hung.start();
                 return false;
             }
             if (hung.elapsed() < 500)
                 return false;
             cancelled.start();
             QTest::mouseClick(Process->CancelButton, Qt::LeftButton);
             return true;
         });
         ASSERT_TRUE(meter);
         const qint64 toEnd = cancelled.elapsed();
         const qint64 stall = meter->Stop();
         Figure("stall while the drive hangs (hang=30000)", stall);
         Figure("from Cancel to the job's end on the hung drive", toEnd);
         EXPECT_LT(stall, 1000);
         EXPECT_LT(toEnd, 10000) << "the job waited for the hung drive";
         EXPECT_EQ(Process->ModalResult(), mrCancel);
         EXPECT_TRUE(t.dialogs.requests.empty()) << t.Dialogs();
         EXPECT_TRUE(Main->isVisible());
         EXPECT_TRUE(t.EarlierIntroStays());
         EXPECT_EQ(t.WorkFiles(), 1u);
         // The drive is still stuck in its request: a poll asked for now does not come.
         int slices = 0;
         const CdScopedWaitHook giveUp([&] { return ++slices < 10; });
         EXPECT_FALSE(CdSettleDrive(0));
     }},
    {"no access", "access=denied",
     [](DriveWindowChild& t) {
         EXPECT_TRUE(WaitFor([&] { return !t.dialogs.requests.empty(); }));
         EXPECT_EQ(StatusText(), "Анализ");
         const std::string text = t.Dialogs();
         EXPECT_NE(text.find("Нет доступа к приводу VOZODAZ EMULATED CD-ROM 1.0 (/dev/sr0)."),
                   std::string::npos)
             << text;
         EXPECT_NE(text.find("sudo adduser $USER cdrom"), std::string::npos) << text;
         t.RunJob();
         EXPECT_NE(t.Dialogs().find("Диск не готов."), std::string::npos) << t.Dialogs();
         EXPECT_TRUE(t.EarlierIntroStays());
     }},
    {"not a CD drive", "kind=notcd",
     [](DriveWindowChild& t) {
         EXPECT_TRUE(WaitFor([] { return StatusText() == "Привод недоступен"; })) << StatusText();
         EXPECT_EQ(Main->Status->toolTip().toStdString(), "/dev/sr0 — не привод CD");
         EXPECT_NE(t.Dialogs().find("/dev/sr0 — не привод CD"), std::string::npos) << t.Dialogs();
     }},
    // Another disc goes in while the window is open: its TOC is read after a 2 s spin-up, and the
    // window shows its track count.
    {"disc swapped while the window is open", "spinup=2000,seek=10",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         EXPECT_EQ(Main->Tracks->text().toStdString(), "3");
         Control("tray open");
         EXPECT_TRUE(WaitFor([] { return StatusText() == "Дверца открыта"; })) << StatusText();
         StallMeter meter;
         Control("disc " + (Folder() / "other.cue").string());
         EXPECT_TRUE(WaitFor([] { return Main->Tracks->text() == "2"; }));
         const qint64 stall = meter.Stop();
         Figure("stall while a new disc's TOC is read (spinup=2000)", stall);
         EXPECT_LT(stall, 1000);
         EXPECT_EQ(StatusText(), "Диск в приводе");
         EXPECT_TRUE(t.dialogs.requests.empty()) << t.Dialogs();
     }},
    // A drive whose first request hangs 20 s: the window shows at once, the drive listed by its
    // node and being analysed.
    {"window shows while the drive's first request hangs", "spinup=20,seek=10,hang=20000",
     [](DriveWindowChild&) {
         EXPECT_TRUE(WaitFor([] { return StatusText() == "Анализ"; })) << StatusText();
         ASSERT_GE(Main->Drive->count(), 1);
         EXPECT_NE(Main->Drive->itemText(0).toStdString().find("(/dev/sr0)"), std::string::npos)
             << Main->Drive->itemText(0).toStdString();
     },
     Outside::Window, "disc.cue", true},
    // The track dialog on a drive that hangs: ▶ and "Авто" wait on the session's thread, the
    // window goes on, and Cancel, ■ or closing the dialog end the wait at once.
    {"▶ while the drive hangs", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild&) {
         ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; }));
         auto form = TracksDialog();
         const qint64 stall = WhileTheDriveHangs("stall under ▶ on a hung drive (hang 6000)",
                                                 [&] { form->PlayButton(1)->click(); });
         EXPECT_LT(stall, 1000);
         EXPECT_EQ(form->PlayButton(1)->text().toStdString(), "■");
         QElapsedTimer clock;
         clock.start();
         form->PlayButton(1)->click();
         Figure("■ on a hung drive", clock.elapsed());
         EXPECT_EQ(form->PlayButton(1)->text().toStdString(), "▶");
     },
     Outside::Pings},
    {"Авто while the drive hangs", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild&) {
         ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; }));
         auto form = TracksDialog();
         const qint64 stall =
             WhileTheDriveHangs("stall under Авто on a hung drive (hang 6000)",
                                [&] { QTest::mouseClick(form->AutoButton, Qt::LeftButton); });
         EXPECT_LT(stall, 1000);
         auto* progress = form->findChild<QProgressDialog*>();
         ASSERT_NE(progress, nullptr);
         QElapsedTimer clock;
         clock.start();
         progress->cancel();
         EXPECT_TRUE(WaitFor([&] { return form->findChild<QProgressDialog*>() == nullptr; }));
         Figure("Cancel of Авто on a hung drive", clock.elapsed());
         EXPECT_EQ(form->Note->text().toStdString(), "Поиск начал отменён: начала не изменились");
     },
     Outside::Pings},
    {"closing the track dialog while ▶ waits", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild&) {
         ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; }));
         auto form = TracksDialog();
         qint64 closing = 0;
         const qint64 stall =
             WhileTheDriveHangs("stall closing the track dialog on a hung drive (hang 6000)", [&] {
                 form->PlayButton(1)->click();
                 QTest::qWait(300);
                 QElapsedTimer clock;
                 clock.start();
                 form->reject();
                 form.reset();
                 closing = clock.elapsed();
             });
         Figure("closing the track dialog while ▶ waits", closing);
         EXPECT_LT(stall, 1000);
         EXPECT_LT(closing, 1000);
     },
     Outside::Pings},
    // "Авто" on a track the drive cannot read: it stops, says why, and the rows stay as they were.
    {"Авто on a scratched track", "spinup=20,seek=10,speed=100,scratch=375-674",
     [](DriveWindowChild&) {
         ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; }));
         auto form = TracksDialog();
         form->Table->item(0, TTracksForm::ColStart)->setText("0:01");
         QTest::mouseClick(form->AutoButton, Qt::LeftButton);
         EXPECT_TRUE(WaitFor([&] { return form->findChild<QProgressDialog*>() == nullptr; }));
         EXPECT_EQ(form->Note->text().toStdString(),
                   "Дорожка 2 не читается на 0:00: поиск начал остановлен, начала не изменились: "
                   "диск здесь не читается: 64 чтений подряд не удались");
         EXPECT_EQ(form->Plan()[0].startFrame, 44100);
         EXPECT_FALSE(form->Plan()[1].startFrame);
     }},
    // ▶ with the start mode "sound" on a track that opens with 4 s of silence: the segment heard
    // through a real sound server starts at the music. The click's moment goes to the parent,
    // which finds the first sound in the server's recording.
    {"▶ heard through the sound server", "spinup=20,seek=10,speed=24",
     [](DriveWindowChild&) {
         ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; }));
         Main->Extras.startMode = audio::TStartMode::Sound;
         Main->SecBegin->setText("0");
         Main->SecLen->setText("2");
         auto form = TracksDialog();
         const auto click = std::chrono::steady_clock::now().time_since_epoch();
         form->PlayButton(0)->click();
         QElapsedTimer clock;
         clock.start();
         EXPECT_TRUE(WaitFor([&] { return !form->Player()->FindingStart(); }));
         Figure("from ▶ to the start found (sound, 4 s of silence)", clock.elapsed());
         std::cout << "click at ns: "
                   << std::chrono::duration_cast<std::chrono::nanoseconds>(click).count() << "\n";
         EXPECT_TRUE(WaitFor([&] { return !form->Player()->Playing(); }));
         EXPECT_EQ(form->Player()->PlayingTrack(), -1);
         EXPECT_EQ(form->Note->text().toStdString(), "Дорожка 1: отрезок с 0:04");
     },
     Outside::Sound, "quiet.cue"},
    // "Серия дисков": three discs go in one after the other, each as the one before is ejected;
    // the second does not read where its second track starts. Two intros named after their discs
    // and the failure are listed, and Cancel while the series waits for a fourth ends it at once.
    {"series of three discs", "spinup=20,seek=10,speed=50,scratch=1500-1900",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         Main->Extras.series = true;
         Main->WorkName->setText(QStringLiteral("не для серии"));
         std::vector<std::string> states;
         size_t ejects = 0;
         QElapsedTimer cancelled;
         StallMeter meter;
         t.RunJob([&] {
             const std::string state = Process->SeriesState->text().toStdString();
             if (states.empty() || states.back() != state)
                 states.push_back(state);
             if (Ejects() > ejects && state == "Вставьте следующий диск") {
                 ++ejects;
                 if (ejects == 1)
                     Control("disc " + (Folder() / "scratched.cue").string());
                 else if (ejects == 2)
                     Control("disc " + (Folder() / "disc.cue").string());
             }
             if (ejects < 3)
                 return false;
             EXPECT_TRUE(Process->isVisible());
             cancelled.start();
             QTest::mouseClick(Process->CancelButton, Qt::LeftButton);
             return true;
         });
         const qint64 stall = meter.Stop();
         ASSERT_TRUE(cancelled.isValid()) << "the series ended before its third eject";
         // The window goes on while the series waits for discs and makes them.
         Figure("stall during a series of three discs", stall);
         EXPECT_LT(stall, 1000);
         Figure("from Cancel to the series' end while it waits for a disc", cancelled.elapsed());
         EXPECT_LT(cancelled.elapsed(), 1000);
         EXPECT_EQ(Ejects(), 3u);
         const std::vector<std::string> expected = {"Диск 1: Emulated", "Диск 2: Scratched",
                                                    "Диск 3: Emulated (2)",
                                                    "Вставьте следующий диск"};
         for (const std::string& state : expected)
             EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
         const std::vector<std::string> entries = SeriesEntries();
         ASSERT_EQ(entries.size(), 3u);
         EXPECT_EQ(entries[0], "Emulated.mp3");
         EXPECT_EQ(entries[1].rfind("Scratched — не сделано: Ошибка чтения дорожки 2", 0), 0u)
             << entries[1];
         EXPECT_EQ(entries[2], "Emulated (2).mp3");
         // The intros, and the earlier one untouched: the name field is not the series'.
         EXPECT_TRUE(t.EarlierIntroStays());
         EXPECT_GT(fs::file_size(t.Work() / "Emulated.mp3"), 10000u);
         EXPECT_GT(fs::file_size(t.Work() / "Emulated (2).mp3"), 10000u);
         EXPECT_EQ(t.WorkFiles(), 3u);
         // One message at the end with the counts and the failure.
         ASSERT_EQ(t.dialogs.requests.size(), 1u) << t.Dialogs();
         const std::string text = t.Dialogs();
         EXPECT_EQ(text.rfind("Серия дисков закончена.\rСделано интро: 2, не сделано: 1\r"
                              "Scratched — не сделано: Ошибка чтения дорожки 2",
                              0),
                   0u)
             << text;
         EXPECT_TRUE(Main->isVisible());
         EXPECT_FALSE(Process->isVisible());
     }},
    // Cancel while the series' first disc is read ends that job, leaving nothing, and the series:
    // the disc stays in.
    {"series cancelled mid-capture", "spinup=20,seek=10,speed=4",
     [](DriveWindowChild& t) {
         t.WaitForDisc();
         Main->Extras.series = true;
         t.RunJob([&] {
             if (!ReadIn(400, 675))
                 return false;
             QTest::mouseClick(Process->CancelButton, Qt::LeftButton);
             return true;
         });
         EXPECT_EQ(Ejects(), 0u);
         EXPECT_TRUE(SeriesEntries().empty());
         EXPECT_TRUE(t.EarlierIntroStays());
         EXPECT_EQ(t.WorkFiles(), 1u);
         EXPECT_EQ(t.Dialogs(), "Серия дисков закончена.\rСделано интро: 0, не сделано: 0\n");
         EXPECT_TRUE(Main->isVisible());
     }},
    // The tray opened through the CD layer (what --eject and an eject after the job do): the
    // drive sees the eject and the window shows the open tray at its next tick.
    {"eject", "spinup=20,seek=10",
     [](DriveWindowChild&) {
         ASSERT_TRUE(WaitFor([] { return StatusText() == "Диск в приводе"; }));
         QElapsedTimer clock;
         clock.start();
         EXPECT_TRUE(CdEject(0));
         EXPECT_TRUE(WaitFor([] { return StatusText() == "Дверца открыта"; })) << StatusText();
         Figure("from the eject to \"Дверца открыта\"", clock.elapsed());
         EXPECT_NE(ReadText(Folder() / "drive.log").find("/dev/sr0 eject\n"), std::string::npos);
     }},
};

} // namespace

TEST_F(DriveWindowChild, DISABLED_Situation) {
    const char* name = std::getenv("VOZODAZ_WINDOW_CASE");
    ASSERT_NE(name, nullptr);
    for (const Situation& situation : Situations)
        if (situation.name == std::string(name))
            situation.script(*this);
}

// A disc of one 8 s track that opens with 4 s of digital silence, then track 1's tone.
void WriteQuietDisc(const fs::path& cue) {
    constexpr int Frames = 8 * 44100;
    std::vector<int16_t> pcm(static_cast<size_t>(Frames) * 2, 0);
    for (int f = 4 * 44100; f < Frames; ++f) {
        const auto v =
            static_cast<int16_t>(std::lround(12000 * std::sin(f * 2 * M_PI * 300 / 44100)));
        pcm[static_cast<size_t>(f) * 2] = v;
        pcm[static_cast<size_t>(f) * 2 + 1] = v;
    }
    std::ofstream(fs::path(cue).replace_extension(".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(pcm.data()),
               static_cast<std::streamsize>(pcm.size() * 2));
    std::ofstream(cue) << "FILE \"" << fs::path(cue).replace_extension(".bin").filename().string()
                       << "\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
}

// The child's figures, printed and kept.
void KeepFigures(const std::string& out, std::ofstream& figures) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("window figures:", 0) == 0) {
            std::cout << line << "\n";
            figures << line << "\n";
        }
    }
}

TEST(DriveWindowTest, DriveSituations) {
    TTempDir tmp("drive-window");
    const fs::path dir = tmp.Path();
    for (const auto& [name, lengths, title] :
         {std::tuple{"disc", "5s,4s,6s", "Emulated"}, std::tuple{"other", "3s,3s", "Other"},
          std::tuple{"scratched", "20s,20s", "Scratched"}}) {
        const auto r =
            RunCommand(VOZODAZ_MAKE_TEST_DISC, {"--lengths", lengths, "--title", title,
                                                (dir / (std::string(name) + ".cue")).string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    WriteQuietDisc(dir / "quiet.cue");
    const std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    std::ofstream figures("drive-window-figures.txt");
    // VOZODAZ_WINDOW_ONLY=TEXT runs only the situations whose name holds TEXT (by hand).
    const char* only = std::getenv("VOZODAZ_WINDOW_ONLY");
    for (const Situation& situation : Situations) {
        if (only != nullptr && std::string(situation.name).find(only) == std::string::npos)
            continue;
        SCOPED_TRACE(situation.name);
        fs::remove(dir / "control");
        fs::remove(dir / "drive.log");
        std::ofstream(dir / "control").close();
        const std::string drives =
            "/dev/sr0=" + (dir / situation.disc).string() + "," + situation.options;
        TEnvironmentChanges environment = {
            {"VOZODAZ_EMULATED_DRIVES", drives},
            {"VOZODAZ_EMULATED_DRIVE_CONTROL", (dir / "control").string()},
            {"VOZODAZ_EMULATED_DRIVE_LOG", (dir / "drive.log").string()},
            {"VOZODAZ_WINDOW_FOLDER", dir.string()},
            {"VOZODAZ_WINDOW_CASE", situation.name},
            {"LD_PRELOAD", VOZODAZ_EMULATED_DRIVE},
            // The sanitizers' runtime is not the first library when the drive is preloaded.
            {"ASAN_OPTIONS", asan + ":verify_asan_link_order=0"},
        };
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const std::vector<std::string> args = {
            "--gtest_also_run_disabled_tests",
            "--gtest_filter=DriveWindowChild.DISABLED_Situation"};

        std::optional<TXvfbServer> display;
        std::optional<TPulseServer> sound;
        std::optional<TPulseRecorder> recorder;
        if (situation.findDrives)
            environment.emplace_back("VOZODAZ_WINDOW_FIND_DRIVES", "1");
        if (situation.outside == Outside::Pings || situation.outside == Outside::Window) {
            display.emplace();
            ASSERT_FALSE(display->Display().empty()) << display->Problem();
            for (auto& change : display->ClientEnvironment())
                environment.push_back(change);
        } else if (situation.outside == Outside::Sound) {
            if (!TPulseServer::Installed()) {
                ADD_FAILURE() << "pulseaudio is not installed (scripts/install-deps test)";
                continue;
            }
            sound.emplace();
            ASSERT_TRUE(sound->Running()) << sound->Problem();
            recorder.emplace(*sound);
            ASSERT_TRUE(recorder->Recording()) << recorder->Problem();
            for (auto& change : sound->ClientEnvironment())
                environment.push_back(change);
        }
        QElapsedTimer sinceStart;
        sinceStart.start();
        TChildProcess child(self, args, environment);
        ASSERT_TRUE(child.Started());
        if (situation.outside == Outside::Window) {
            TWmPingMeter window(display->Display());
            EXPECT_TRUE(window.FindWindow(child.Pid(), std::chrono::seconds(30)));
            const std::string line = "window figures: from the program's start to its window (" +
                                     std::string(situation.name) + ") " +
                                     std::to_string(sinceStart.elapsed()) + " ms";
            std::cout << line << "\n";
            figures << line << "\n";
            EXPECT_LT(sinceStart.elapsed(), 10000) << "the window waited for the drive";
        }
        // From outside: the window's answers to the window manager's pings, from its showing to
        // the child's end.
        std::optional<TWmPingMeter> pings;
        std::optional<int> status;
        if (situation.outside == Outside::Pings) {
            // From the drive's hang until the child says the stretch is over.
            pings.emplace(display->Display());
            EXPECT_TRUE(pings->FindWindow(child.Pid(), std::chrono::seconds(20)));
            bool started = false;
            while (!(status = child.Wait(std::chrono::milliseconds(10)))) {
                if (!started && ReadText(dir / "control").find("hang") != std::string::npos) {
                    pings->Start();
                    started = true;
                }
                if (started && fs::exists(dir / "pings-end"))
                    break;
            }
            pings->Stop();
            fs::remove(dir / "pings-end");
            EXPECT_TRUE(started);
        }
        if (!status)
            status = child.Wait(std::chrono::seconds(120));
        if (pings) {
            const std::string line = std::string("window figures: longest answer to a window ") +
                                     "manager's ping (" + situation.name + ") " +
                                     std::to_string(pings->Longest()) + " ms";
            std::cout << line << "\n";
            figures << line << "\n";
            EXPECT_LT(pings->Longest(), 1000);
            EXPECT_EQ(pings->Unanswered(), 0);
        }
        const std::string out = child.Errors();
        EXPECT_EQ(status, std::optional<int>(0)) << out;
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        KeepFigures(out, figures);
        if (recorder) {
            // The click's moment, on the machine's steady clock that both processes share.
            const auto at = out.find("click at ns: ");
            ASSERT_NE(at, std::string::npos) << out;
            const std::chrono::steady_clock::time_point click{
                std::chrono::nanoseconds(std::stoll(out.substr(at + 13)))};
            const auto onset = recorder->FirstAbove(3000, click);
            ASSERT_TRUE(onset.has_value()) << "nothing was heard";
            const auto heard =
                std::chrono::duration_cast<std::chrono::milliseconds>(onset->at - click).count();
            const std::string line = "window figures: from ▶ to the segment heard through the "
                                     "sound server " +
                                     std::to_string(heard) + " ms";
            std::cout << line << "\n";
            figures << line << "\n";
            // The track's 4 s of silence are not played: the music comes at once.
            EXPECT_LT(heard, 2000);
            // ...and lasts the segment's 2 s.
            const std::vector<int16_t> samples = recorder->Samples();
            int64_t loud = 0;
            for (size_t f = onset->frame; f < samples.size() / 2; ++f)
                loud += std::abs(samples[2 * f]) > 3000 ? 1 : 0;
            EXPECT_GT(loud, 44100 / 2) << "too little of the segment was heard";
        }
    }
}
