// The Start command running a real job in the window: the windows swap back after a finished,
// a cancelled and a failed job, and the job leaves the main window's choices and settings alone.
#include "GuiTestSupport.h"

#include "app/zorudozuzev.h"
#include "job/ProcessForm.h"
#include "platform/Application.h"
#include "platform/LabeledEdit.h"
#include "tools/TestDiscSignal.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RecordedAnswers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<CdTestDrive> ToneDisc(int tracks, double seconds) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->description = "Tone disc";
    for (int k = 1; k <= tracks; ++k) {
        CdTestTrack t;
        t.pcm.resize(static_cast<size_t>(seconds * 44100) * 4);
        TestDiscSignal::Fill(k, 0, t.pcm.data(), t.pcm.size());
        drive->tracks.push_back(std::move(t));
    }
    return drive;
}

} // namespace

using JobWindowTest = GuiTest;

TEST_F(JobWindowTest, FinishedJobSwapsTheWindowsBackAndChangesNoChoice) {
    drives = {ToneDisc(2, 1.5)};
    Start();
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    Main->WorkName->setText(QStringLiteral("best.of"));
    Main->SecLen->setText(QStringLiteral("1"));
    QTest::mouseClick(Main->UseVBR, Qt::LeftButton);
    const std::string settingsBefore = ReadSettings();

    QTest::mouseClick(Main->StartButton, Qt::LeftButton);

    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.Texts().front();
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Process->isVisible());
    EXPECT_EQ(Process->GrabLabel->text().toStdString(), "OK");
    EXPECT_EQ(Process->LameLabel->text().toStdString(), "OK");
    EXPECT_TRUE(fs::exists(Path("best.mp3")));
    EXPECT_FALSE(fs::exists(Path("best.wav")));
    EXPECT_TRUE(Main->Lame.EnableVBR());
    EXPECT_EQ(Main->Lame.VBRQuality(), 7) << "Q+2";
    EXPECT_EQ(Main->WorkName->text().toStdString(), "best.of");
    EXPECT_EQ(Main->Quality->currentText().toStdString(), "Q+2");
    EXPECT_EQ(ReadSettings(), settingsBefore) << "a job saves no settings";
}

TEST_F(JobWindowTest, CancelledJobKeepsTheEarlierIntroAndTheWindowsAsAfterAFinishedOne) {
    drives = {ToneDisc(3, 5)};
    Start();
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    { std::ofstream(Path("cd-intro.mp3")) << "the earlier intro"; }
    // The click lands at the job's first message pump.
    QTimer::singleShot(0, Process,
                       [] { QTest::mouseClick(Process->CancelButton, Qt::LeftButton); });

    QTest::mouseClick(Main->StartButton, Qt::LeftButton);

    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Process->isVisible());
    EXPECT_EQ(Process->ModalResult(), mrCancel);
    EXPECT_EQ(fs::file_size(Path("cd-intro.mp3")), std::string("the earlier intro").size());
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

// A job error gives the main window back (the progress dialog has no close box, and Cancel only
// asks the job to stop), then shows the error.
TEST_F(JobWindowTest, FailedJobGivesTheMainWindowBackAndShowsTheError) {
    drives = {ToneDisc(1, 1)};
    Start();
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    Main->SecLen->setText(QStringLiteral("1"));
    fs::create_directory(Path("cd-intro.mp3")); // the intro cannot take its name

    QTest::mouseClick(Main->StartButton, Qt::LeftButton);

    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_NE(dialogs.requests[0].text.find(Path("cd-intro.mp3")), std::string::npos)
        << dialogs.requests[0].text;
    EXPECT_TRUE(Main->isVisible());
    EXPECT_FALSE(Process->isVisible());
    EXPECT_TRUE(fs::is_directory(Path("cd-intro.mp3")));

    // The window works as before: the next job runs.
    fs::remove(Path("cd-intro.mp3"));
    dialogs.requests.clear();
    QTest::mouseClick(Main->StartButton, Qt::LeftButton);
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(fs::exists(Path("cd-intro.mp3")));
}

// A finished intro that leaves something out says so in one message after the job; a clean one
// shows none (the tests above).
TEST_F(JobWindowTest, WarningsOfAFinishedJobAreShownInOneMessage) {
    drives = {ToneDisc(3, 2)};
    drives[0]->tracks[1].pcm.resize(44100 * 4 / 2); // half a second
    Start();
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    Main->SecBegin->setText(QStringLiteral("1"));
    Main->SecLen->setText(QStringLiteral("2"));

    QTest::mouseClick(Main->StartButton, Qt::LeftButton);

    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text, "Дорожка 1 короче отрезка: взято 1 с из 2\r"
                                        "Дорожка 2 короче смещения (1 с): пропущена\r"
                                        "Дорожка 3 короче отрезка: взято 1 с из 2");
    EXPECT_EQ(dialogs.requests[0].flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(Main->isVisible());
    EXPECT_TRUE(fs::exists(Path("cd-intro.mp3")));
}

// The dialog's choice to look titles up reaches the job: the answer of the web service names
// the file, and the window keeps answering its messages while the job waits for the titles.
TEST_F(JobWindowTest, TitlesLookedUpOnlineNameTheIntro) {
    TLoopbackHttpServer server([](const TServedRequest& request, int) {
        return TServedAnswer{200, RecordedAnswer("release.json", AskedDiscId(request.target)), "",
                             std::chrono::milliseconds(600)};
    });
    ::setenv("VOZODAZ_MUSICBRAINZ_URL", server.Url().c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (fs::path(folder_) / "cache").c_str(), 1);
    drives = {ToneDisc(3, 1)};
    WriteSettings("[Extras]\nNameFromDisc=1\nLookUpTitles=1\n");
    Start();
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    Main->SecLen->setText(QStringLiteral("1"));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(50);

    QTest::mouseClick(Main->StartButton, Qt::LeftButton);
    ::unsetenv("VOZODAZ_MUSICBRAINZ_URL");
    ::unsetenv("XDG_CACHE_HOME");

    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.Texts().front();
    EXPECT_TRUE(fs::exists(Path("Ada Tone & The Sines - Songs of the Test Disc (intro).mp3")));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_GE(ticks, 5) << "the window's timers did not run while the job waited";
}
