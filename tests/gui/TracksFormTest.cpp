// The "Дорожки…" dialog on in-memory discs: a row per track, edits of the starts and lengths, the
// plan kept for its disc and for no other (and the job run from the window taking it), listening
// through an output that plays nothing, the auto pick, finished and cancelled, and the strips of
// the tracks' structure.
#include "GuiTestSupport.h"
#include "tests/support/SongTrack.h"

#include "app/Language.h"
#include "app/SoundOutput.h"
#include "app/TracksForm.h"
#include "app/zorudozuzev.h"
#include "audio/TrackAnalysis.h"
#include "job/DiscPlan.h"
#include "job/ProcessForm.h"
#include "platform/Application.h"
#include "platform/LabeledEdit.h"
#include "platform/Translate.h"
#include "tools/TestDiscSignal.h"
#include "tools/TestSong.h"

#include "tests/support/Mp3Decode.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr int64_t S = 44100; // frames a second

// Track k carries k's tone; with lead-in seconds, it is quiet (1/16 of the level) until then.
CdTestTrack ToneTrack(int k, double seconds, const char* title = "", double leadIn = 0) {
    CdTestTrack t;
    const auto frames = static_cast<size_t>(seconds * S);
    t.pcm.resize(frames * 4);
    for (size_t f = 0; f < frames; ++f) {
        TestDiscSignal::TLevel level;
        if (static_cast<double>(f) < leadIn * S)
            level.amplitude /= 16;
        const int16_t v = TestDiscSignal::Sample(k, f, level);
        std::memcpy(&t.pcm[f * 4], &v, 2);
        std::memcpy(&t.pcm[f * 4 + 2], &v, 2);
    }
    t.title = title;
    return t;
}

std::shared_ptr<CdTestDrive> Disc(const std::string& name, std::vector<CdTestTrack> tracks) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->description = name;
    drive->tracks = std::move(tracks);
    return drive;
}

// What the main window asks of an intro of drive 0: the common offset and length in seconds, and
// where a segment starts.
TIntroRequest Request(int64_t offset, int64_t length,
                      audio::TStartMode mode = audio::TStartMode::Offset) {
    TIntroRequest request;
    request.drive = 0;
    request.offsetSeconds = offset;
    request.lengthSeconds = length;
    request.startMode = mode;
    return request;
}

// The table's text of a cell.
std::string Cell(const TTracksForm& form, int row, int column) {
    return form.Table->item(row, column)->text().toStdString();
}

// Opens the dialog from the main window and hands it to act while it is open.
void WithTracksDialog(const std::function<void(TTracksForm&)>& act) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TTracksForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = true;
        act(*form);
    });
    QTest::mouseClick(Main->TracksButton, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A sound output that cannot be opened, as on a machine without sound.
class TNoOutput : public TSoundOutput {
  public:
    bool Open(std::string& problem) override {
        problem = "Нет устройства вывода звука: прослушивание недоступно";
        return false;
    }
    int64_t Free() override { return 0; }
    void Write(const uint8_t*, int64_t) override {}
    bool Drained() override { return true; }
    void Close() override {}
};

class TracksTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        SetSoundOutputFactory([this] { return std::make_unique<TNullSoundOutput>(sound_); });
    }
    void TearDown() override {
        SetSoundOutputFactory({});
        GuiTest::TearDown();
    }
    // The stored plan files.
    size_t PlanFiles() const {
        const fs::path folder = DiscPlanFolder();
        if (!fs::exists(folder))
            return 0;
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    std::shared_ptr<TNullSoundOutput::TRecord> sound_ =
        std::make_shared<TNullSoundOutput::TRecord>();
};

TEST_F(TracksTest, RowPerTrackWithItsTitleLengthAndNoPlan) {
    auto disc = Disc(
        "Disc", {ToneTrack(1, 3, "Пролог"), ToneTrack(2, 61.5), CdTestTrack{}, ToneTrack(4, 1)});
    disc->tracks[2].data = true;
    disc->tracks[2].pcm.resize(2352 * 10);
    // Twenty tracks in all: the table scrolls, the dialog stays its size.
    for (int k = 5; k <= 20; ++k)
        disc->tracks.push_back(ToneTrack(k, 0.5));
    drives = {disc};
    Start();
    TTracksForm form(Request(0, 20), Main);
    ASSERT_TRUE(form.HasDisc());
    ASSERT_EQ(form.Table->rowCount(), 20);
    EXPECT_EQ(Cell(form, 0, TTracksForm::ColNumber), "1");
    EXPECT_EQ(Cell(form, 0, TTracksForm::ColTitle), "Пролог");
    EXPECT_EQ(Cell(form, 1, TTracksForm::ColTitle), "Дорожка 2");
    EXPECT_EQ(Cell(form, 0, TTracksForm::ColLength), "00:03");
    EXPECT_EQ(Cell(form, 1, TTracksForm::ColLength), "01:01");
    EXPECT_EQ(Cell(form, 2, TTracksForm::ColLength), "данные");
    EXPECT_EQ(form.Table->item(0, TTracksForm::ColNumber)->checkState(), Qt::Checked);
    // The data track gives no segment: nothing to check, edit or play.
    EXPECT_FALSE(form.Table->item(2, TTracksForm::ColNumber)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(form.Table->item(2, TTracksForm::ColStart)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(form.PlayButton(2)->isEnabled());
    for (int row = 0; row < 20; ++row) {
        EXPECT_EQ(Cell(form, row, TTracksForm::ColStart), "");
        EXPECT_EQ(Cell(form, row, TTracksForm::ColFrames), "");
        EXPECT_EQ(form.PlayButton(row)->text().toStdString(), "▶");
    }
    EXPECT_TRUE(PlanChangesNothing(form.Plan()));
    // Resizable, and usable at its first size: rows scroll, the buttons stay in view.
    form.show();
    EXPECT_NE(form.minimumSize(), form.maximumSize());
    EXPECT_TRUE(form.isSizeGripEnabled());
    EXPECT_GE(form.Table->verticalScrollBar()->maximum(), 1);
    EXPECT_TRUE(form.rect().contains(form.OkButton->geometry()));
    form.resize(900, 700);
    QApplication::processEvents();
    EXPECT_EQ(form.Table->horizontalHeader()->length(), form.Table->viewport()->width());
}

TEST_F(TracksTest, EditsBecomeThePlanAndRefusedTextsLeaveItAsItWas) {
    drives = {Disc("Disc", {ToneTrack(1, 10), ToneTrack(2, 20)})};
    Start();
    TTracksForm form(Request(0, 20), Main);
    struct Case {
        int row, column;
        const char* text;
        const char* shown;          // the cell afterwards
        std::optional<int64_t> own; // the row's own start or length afterwards
        const char* note = "";      // the start of the note, when refused
    };
    using C = TTracksForm::TColumn;
    const Case cases[] = {
        {1, C::ColStart, "1:05", "", std::nullopt, "Дорожка 2: начало 1:05 за её концом (0:20)"},
        {1, C::ColStart, "0:15", "0:15", 15 * S},
        {1, C::ColStart, "9", "0:09", 9 * S},
        {1, C::ColStart, " 0:01.5 ", "0:01.5", S * 3 / 2},
        {1, C::ColStart, "0:02.125", "0:02.125", 2 * S + S / 8},
        {1, C::ColStart, "1:5", "0:02.125", 2 * S + S / 8, "Дорожка 2: начало «1:5» не понято"},
        {1, C::ColStart, "0:60", "0:02.125", 2 * S + S / 8, "Дорожка 2: начало «0:60»"},
        {1, C::ColStart, "-1", "0:02.125", 2 * S + S / 8, "Дорожка 2: начало «-1»"},
        {0, C::ColStart, "0:10", "", std::nullopt, "Дорожка 1: начало 0:10 за её концом (0:10)"},
        {0, C::ColStart, "0:09.999", "0:09.999", 9999 * S / 1000},
        {1, C::ColStart, "", "", std::nullopt},
        {0, C::ColFrames, "12", "12", 12 * S},
        {0, C::ColFrames, "2,5", "2.5", 5 * S / 2},
        {0, C::ColFrames, "0.001", "0.001", S / 1000},
        {0, C::ColFrames, "0", "0.001", S / 1000, "Дорожка 1: длина отрезка «0» не годится"},
        {0, C::ColFrames, "100.5", "0.001", S / 1000, "Дорожка 1: длина отрезка «100.5»"},
        {0, C::ColFrames, "", "", std::nullopt},
        {0, C::ColStart, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + std::to_string(c.column) + " '" + c.text + "'");
        form.Table->item(c.row, c.column)->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(Cell(form, c.row, c.column), c.shown);
        const TTrackChoice choice = form.Plan()[static_cast<size_t>(c.row)];
        EXPECT_EQ(c.column == C::ColStart ? choice.startFrame : choice.frames, c.own);
        EXPECT_EQ(form.Note->text().toStdString().rfind(c.note, 0), 0u)
            << form.Note->text().toStdString();
    }
    form.Table->item(1, C::ColNumber)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(form.Plan()[1].included);
    EXPECT_EQ(TrackPlanLine(form.Plan()).toStdString(), "Дорожки: 1 из 2");
    form.Table->item(0, C::ColStart)->setText("0:01");
    form.Table->item(0, C::ColFrames)->setText("3");
    EXPECT_EQ(TrackPlanLine(form.Plan()).toStdString(), "Дорожки: 1 из 2, свои начала, свои длины");
    form.ResetButton->click();
    EXPECT_TRUE(PlanChangesNothing(form.Plan()));
    EXPECT_EQ(TrackPlanLine(form.Plan()).toStdString(), "");
    EXPECT_EQ(Cell(form, 0, C::ColStart), "");
    EXPECT_EQ(form.Table->item(1, C::ColNumber)->checkState(), Qt::Checked);
}

// The plan is the disc's: kept on OK, dropped on Cancel, shown again for that disc (in the drive
// again, or in the dialog), never for another; the window's job takes it; "Сбросить" ends it.
TEST_F(TracksTest, PlanIsKeptForItsDiscOnlyAndTheWindowsJobTakesIt) {
    auto first = Disc("Drive A", {ToneTrack(1, 3), ToneTrack(2, 4)});
    auto second = Disc("Drive B", {ToneTrack(1, 3), ToneTrack(2, 4), ToneTrack(3, 5)});
    auto empty = Disc("Drive C", {});
    empty->ready = false;
    drives = {first, second, empty};
    Start();
    Main->Timer1Timer(Main);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "");

    WithTracksDialog([](TTracksForm& form) {
        form.Table->item(0, TTracksForm::ColNumber)->setCheckState(Qt::Unchecked);
        form.Table->item(1, TTracksForm::ColStart)->setText("0:02");
        form.OkButton->click();
    });
    EXPECT_EQ(PlanFiles(), 1u);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "Дорожки: 1 из 2, свои начала");
    WithTracksDialog([](TTracksForm& form) {
        EXPECT_EQ(form.Table->item(0, TTracksForm::ColNumber)->checkState(), Qt::Unchecked);
        EXPECT_EQ(Cell(form, 1, TTracksForm::ColStart), "0:02");
        form.Table->item(1, TTracksForm::ColFrames)->setText("1");
        form.CancelButton->click();
    });
    WithTracksDialog([](TTracksForm& form) {
        EXPECT_EQ(Cell(form, 1, TTracksForm::ColFrames), "") << "Cancel keeps nothing";
        form.reject();
    });

    // Another drive, another disc: no plan, in the line or the dialog.
    Main->Drive->setCurrentIndex(1);
    Main->DriveChange(Main->Drive);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "");
    WithTracksDialog([](TTracksForm& form) {
        ASSERT_EQ(form.Table->rowCount(), 3);
        EXPECT_TRUE(PlanChangesNothing(form.Plan()));
        form.reject();
    });
    Main->Drive->setCurrentIndex(2);
    Main->DriveChange(Main->Drive);
    QTest::mouseClick(Main->TracksButton, Qt::LeftButton);
    EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Диск не готов."});

    // Another disc in the first drive shows no plan; the first disc back shows its plan again.
    Main->Drive->setCurrentIndex(0);
    Main->DriveChange(Main->Drive);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "Дорожки: 1 из 2, свои начала");
    const auto discA = first->tracks;
    first->ready = false;
    Main->Timer1Timer(Main);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "");
    first->tracks = second->tracks;
    first->ready = true;
    Main->Timer1Timer(Main);
    EXPECT_EQ(Main->Tracks->text().toStdString(), "3");
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "");
    first->ready = false;
    Main->Timer1Timer(Main);
    first->tracks = discA;
    first->ready = true;
    Main->Timer1Timer(Main);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "Дорожки: 1 из 2, свои начала");

    // START makes the intro of the plan: track 2 alone, from 2 s, for the common 1 s.
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    Main->SecLen->setText(QStringLiteral("1"));
    QTest::mouseClick(Main->StartButton, Qt::LeftButton);
    EXPECT_TRUE(dialogs.Texts().size() == 1) << dialogs.Texts().back();
    const TDecodedMp3 intro = DecodeMp3(Path("cd-intro.mp3"));
    ASSERT_TRUE(intro.ok);
    // One second, at the rate the encoder chose for the window's default bitrate.
    EXPECT_EQ(intro.Frames(), static_cast<size_t>(intro.rate));
    EXPECT_NEAR(EstimateFrequency(intro, 2000, static_cast<size_t>(intro.rate) / 2),
                TestDiscSignal::Frequency(2), 5);

    WithTracksDialog([](TTracksForm& form) {
        form.ResetButton->click();
        form.OkButton->click();
    });
    EXPECT_EQ(PlanFiles(), 0u);
    EXPECT_EQ(Main->PlanLine->text().toStdString(), "");
}

TEST_F(TracksTest, PlayAndStopOneSegmentAtATime) {
    drives = {Disc("Disc", {ToneTrack(1, 3), ToneTrack(2, 4)})};
    Start();
    auto form = std::make_unique<TTracksForm>(Request(1, 2), Main);
    form->show();
    auto waitForEnd = [&] {
        return QTest::qWaitFor([&] { return !form->Player()->Playing(); }, 10000);
    };
    auto waitForSound = [&] { return QTest::qWaitFor([&] { return sound_->bytes > 0; }, 10000); };
    auto pcmAt = [&](int track, int64_t frame) {
        const auto& pcm = drives[0]->tracks[static_cast<size_t>(track)].pcm;
        return std::string(reinterpret_cast<const char*>(pcm.data()) + frame * 4, 16);
    };

    // The common start (1 s) of track 2.
    form->PlayButton(1)->click();
    EXPECT_EQ(form->PlayButton(1)->text().toStdString(), "■");
    EXPECT_EQ(sound_->opens, 1);
    ASSERT_TRUE(waitForSound());
    EXPECT_EQ(sound_->firstBytes, pcmAt(1, S));
    // Another row stops the first.
    form->PlayButton(0)->click();
    EXPECT_EQ(form->PlayButton(1)->text().toStdString(), "▶");
    EXPECT_EQ(form->PlayButton(0)->text().toStdString(), "■");
    EXPECT_EQ(sound_->opens, 2);
    EXPECT_EQ(sound_->closes, 1);
    ASSERT_TRUE(waitForSound());
    EXPECT_EQ(sound_->firstBytes, pcmAt(0, S));
    // ■ stops it.
    form->PlayButton(0)->click();
    EXPECT_EQ(form->PlayButton(0)->text().toStdString(), "▶");
    EXPECT_FALSE(sound_->open);
    EXPECT_FALSE(form->Player()->Playing());

    // Played to its end, a segment is exactly its bytes: own start and length, or up to the
    // track's end.
    const struct {
        const char* start;
        const char* length;
        int64_t frames;
    } segments[] = {{"0:02", "", 2 * S}, {"0:00.5", "0.25", S / 4}, {"0:03.5", "", S / 2}};
    for (const auto& s : segments) {
        SCOPED_TRACE(s.start);
        form->Table->item(1, TTracksForm::ColStart)->setText(s.start);
        form->Table->item(1, TTracksForm::ColFrames)->setText(s.length);
        form->PlayButton(1)->click();
        ASSERT_TRUE(waitForEnd());
        EXPECT_EQ(sound_->bytes, s.frames * 4);
        EXPECT_EQ(sound_->firstBytes, pcmAt(1, *form->Plan()[1].startFrame));
        EXPECT_EQ(form->PlayButton(1)->text().toStdString(), "▶");
        EXPECT_FALSE(sound_->open);
    }

    // A track that cannot be read: the playing ends and says why.
    drives[0]->openFailure = "лоток заклинило";
    form->PlayButton(0)->click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(sound_->open);
    EXPECT_EQ(form->Note->text().toStdString(), "Дорожка 1 не открывается: лоток заклинило");
    drives[0]->openFailure.reset();

    // The disc taken out while it plays: the playing stops, and the rows can no longer be played
    // or changed.
    form->PlayButton(0)->click();
    // The in-memory drive is changed only once the session's thread no longer reads it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Player()->SegmentRead(); }, 10000));
    drives[0]->ready = false;
    ASSERT_TRUE(waitForEnd());
    EXPECT_FALSE(sound_->open);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Table->isEnabled(); }, 3000));
    EXPECT_FALSE(form->AutoButton->isEnabled());
    drives[0]->ready = true;

    // Closing the dialog stops what plays.
    form = std::make_unique<TTracksForm>(Request(1, 2), Main);
    form->show();
    form->PlayButton(1)->click();
    EXPECT_TRUE(sound_->open);
    form->reject();
    EXPECT_FALSE(sound_->open);

    // Without a sound output the row says so and nothing plays.
    SetSoundOutputFactory([] { return std::make_unique<TNoOutput>(); });
    form->show();
    form->PlayButton(1)->click();
    EXPECT_FALSE(form->Player()->Playing());
    EXPECT_EQ(form->PlayButton(1)->text().toStdString(), "▶");
    EXPECT_EQ(form->Note->text().toStdString(),
              "Нет устройства вывода звука: прослушивание недоступно");
    form.reset();
    EXPECT_EQ(drives[0]->streamsOpen, 0) << "the track is let go";
}

// ▶ plays what the intro will hold for the track: with a start mode, from the start that mode
// finds in that track (shown while it is worked out, and ■ stops the search); with effects, as the
// intro has them. Each row checks the first sample heard against the track's own PCM.
TEST_F(TracksTest, PlayStartsWhereTheIntrosSegmentStarts) {
    // Track 1: 3 s of digital silence, then the tone; track 2: a quiet lead-in of 3 s.
    CdTestTrack quietStart = ToneTrack(1, 8);
    std::fill(quietStart.pcm.begin(), quietStart.pcm.begin() + 3 * S * 4, 0);
    drives = {Disc("Disc", {quietStart, ToneTrack(2, 8, "", 3)})};
    Start();
    auto pcmAt = [&](int track, int64_t frame) {
        const auto& pcm = drives[0]->tracks[static_cast<size_t>(track)].pcm;
        return std::string(reinterpret_cast<const char*>(pcm.data()) + frame * 4, 16);
    };
    const auto autoPick = [&](int track, int64_t frames) {
        audio::TTrackAnalyser analyser(frames);
        const auto& pcm = drives[0]->tracks[static_cast<size_t>(track)].pcm;
        analyser.Add({reinterpret_cast<const int16_t*>(pcm.data()), pcm.size() / 2});
        return AnalysedCut(analyser.Finish(), audio::TStartMode::Auto, frames);
    };
    const struct {
        audio::TStartMode mode;
        int row;
        std::function<audio::TCut()> cut; // the intro's segment
    } rows[] = {
        {audio::TStartMode::Offset, 0,
         [] {
             return audio::TCut{1 * S, 2 * S};
         }},
        {audio::TStartMode::Sound, 0,
         [] {
             return audio::TCut{3 * S, 2 * S};
         }},
        {audio::TStartMode::Auto, 1, [&] { return autoPick(1, 2 * S); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(audio::StartModeName(r.mode));
        TTracksForm form(Request(1, 2, r.mode), Main);
        form.show();
        sound_->bytes = 0;
        form.PlayButton(r.row)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sound_->bytes > 0; }, 10000));
        const audio::TCut cut = r.cut();
        EXPECT_EQ(sound_->firstBytes, pcmAt(r.row, cut.start));
        EXPECT_EQ(form.Player()->StartFrame(), cut.start);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Player()->Playing(); }, 10000));
        EXPECT_EQ(sound_->bytes, cut.frames * 4);
    }

    // A second click while the start is being worked out stops the search: nothing plays.
    TTracksForm form(Request(0, 2, audio::TStartMode::Chorus), Main);
    form.show();
    const int opens = sound_->opens;
    form.PlayButton(1)->click();
    EXPECT_EQ(form.PlayButton(1)->text().toStdString(), "■");
    EXPECT_TRUE(form.Player()->FindingStart());
    EXPECT_NE(form.Note->text().toStdString().find("ищется начало"), std::string::npos);
    form.PlayButton(1)->click();
    EXPECT_EQ(form.PlayButton(1)->text().toStdString(), "▶");
    EXPECT_FALSE(sound_->open);
    EXPECT_EQ(sound_->opens, opens + 1);

    // With fades, the first sample heard is the faded one: silence at the segment's start.
    TIntroRequest faded = Request(1, 2);
    faded.effects.fadeInMs = 500;
    TTracksForm fadedForm(faded, Main);
    fadedForm.show();
    sound_->bytes = 0;
    fadedForm.PlayButton(1)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound_->bytes > 0; }, 10000));
    EXPECT_EQ(sound_->firstBytes, std::string(16, '\0'));
}

// "Авто" fills the starts of the checked tracks with the job's own auto pick; Cancel changes
// nothing; a track that cannot be read stops it with the reason, and so does another disc. The
// tracks do not open at first, so that neither the pick nor the strips have read them.
TEST_F(TracksTest, AutoFillsTheCheckedTracksStartsAndCancelChangesNothing) {
    drives = {Disc("Disc", {ToneTrack(1, 8, "", 3), ToneTrack(2, 6, "", 1.2), ToneTrack(3, 6)})};
    drives[0]->openFailure = "лоток заклинило";
    Start();
    TTracksForm form(Request(0, 2), Main);
    form.show();
    form.Table->item(1, TTracksForm::ColFrames)->setText("1");
    form.Table->item(2, TTracksForm::ColNumber)->setCheckState(Qt::Unchecked);
    form.Table->item(2, TTracksForm::ColStart)->setText("0:04");
    auto progress = [&] { return form.findChild<QProgressDialog*>(); };
    auto waitForEnd = [&] { return QTest::qWaitFor([&] { return progress() == nullptr; }, 10000); };

    // Cancelled at once: the starts stay as they were.
    form.AutoButton->click();
    ASSERT_NE(progress(), nullptr);
    progress()->cancel();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(form.Note->text().toStdString(), "Поиск начал отменён: начала не изменились");
    EXPECT_FALSE(form.Plan()[0].startFrame);
    EXPECT_FALSE(form.Plan()[1].startFrame);
    EXPECT_EQ(form.Plan()[2].startFrame, 4 * S);

    // A track that does not open stops the pick, says why and changes nothing.
    form.AutoButton->click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(form.Note->text().toStdString(),
              "Дорожка 1 не открывается: поиск начал остановлен, начала не изменились: лоток "
              "заклинило");
    EXPECT_FALSE(form.Plan()[0].startFrame);
    drives[0]->openFailure.reset();

    form.AutoButton->click();
    ASSERT_TRUE(waitForEnd());
    const auto pick = [&](int track, int64_t segmentFrames) {
        audio::TTrackAnalyser analyser(segmentFrames);
        const auto& pcm = drives[0]->tracks[static_cast<size_t>(track)].pcm;
        analyser.Add({reinterpret_cast<const int16_t*>(pcm.data()), pcm.size() / 2});
        return AnalysedCut(analyser.Finish(), audio::TStartMode::Auto, segmentFrames).start;
    };
    ASSERT_TRUE(form.Plan()[0].startFrame) << form.Note->text().toStdString();
    EXPECT_EQ(*form.Plan()[0].startFrame, pick(0, 2 * S));
    EXPECT_GE(*form.Plan()[0].startFrame, 3 * S) << "not in the quiet lead-in";
    EXPECT_EQ(form.Plan()[1].startFrame, pick(1, S)) << "with the track's own length";
    EXPECT_EQ(form.Plan()[2].startFrame, 4 * S) << "an unchecked track keeps its start";
    EXPECT_EQ(Cell(form, 0, TTracksForm::ColStart).empty(), false);
    EXPECT_EQ(drives[0]->streamsOpen, 0);

    // Another disc in the drive: the pick stops and keeps the rows.
    const TDiscPlan before = form.Plan();
    drives[0]->tracks[0].pcm.resize(drives[0]->tracks[0].pcm.size() + 4 * 44100 * 4);
    form.AutoButton->click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(form.Note->text().toStdString(),
              "Диск в приводе сменился: поиск начал прерван, начала не изменились");
    EXPECT_EQ(form.Plan()[0].startFrame, before[0].startFrame);
}

// The strips: the taken tracks are analysed one after another while the dialog's event loop goes
// on (the strip shows how far, and the window is never stopped for it); then a song's strip shows
// its sections, with the repeated ones alike, and its parts, each with its tooltip; a track
// without a beat (silence) has no sections and shows no parts, a data track no strip.
TEST_F(TracksTest, StripsShowTheTakenTracksStructureWhileTheDialogGoesOn) {
    CdTestTrack silence;
    silence.pcm.resize(10 * S * 4);
    auto disc = Disc("Disc", {SongTrack("ABABCBAB", 1), silence, CdTestTrack{}});
    disc->tracks[2].data = true;
    disc->tracks[2].pcm.resize(2352 * 10);
    // A slow drive: every read of 0.57 s of audio takes 10 ms.
    disc->readDelayMs = 10;
    drives = {disc};
    Start();
    TTracksForm form(Request(0, 8), Main);
    form.show();
    EXPECT_EQ(form.Strip(0)->Analysis(), nullptr) << "the dialog waited for the analysis";
    // Every turn of the event loop while the analysis runs: what the first strip says.
    std::set<QString> shown;
    int turnsShowingProgress = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = form.Strip(0)->ProgressText();
        shown.insert(text);
        turnsShowingProgress += text.isEmpty() ? 0 : 1;
    });
    watch.start(5);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form.Strip(0)->Analysis() && form.Strip(1)->Analysis(); }, 60000));
    watch.stop();
    shown.erase(QString());
    EXPECT_GE(turnsShowingProgress, 3) << "the event loop stopped while the track was analysed";
    ASSERT_FALSE(shown.empty());
    for (const QString& text : shown)
        EXPECT_TRUE(text.startsWith("Анализ… ") && text.endsWith("%")) << text.toStdString();

    const audio::TTrackAnalysis& song = *form.Strip(0)->Analysis();
    EXPECT_TRUE(form.Strip(0)->ProgressText().isEmpty());
    ASSERT_GE(song.sections.size(), 4u);
    std::set<int> labels;
    for (const audio::TSection& section : song.sections)
        labels.insert(section.label);
    EXPECT_LT(labels.size(), song.sections.size()) << "no section repeats another";
    const auto chorus = song.Candidate(audio::TCandidateKind::Chorus);
    ASSERT_TRUE(chorus);
    for (const audio::TCandidate& part : song.candidates) {
        const QRect mark = form.Strip(0)->MarkRect(part.kind);
        ASSERT_FALSE(mark.isEmpty());
        EXPECT_TRUE(form.Strip(0)->rect().contains(mark));
        const int64_t seconds = part.start / S;
        const char* names[] = {"Припев", "Кульминация", "Самая характерная часть"};
        EXPECT_EQ(form.Strip(0)->ToolTipAt(mark.center()).toStdString(),
                  std::string(names[static_cast<int>(part.kind)]) + " " +
                      std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                      std::to_string(seconds % 60));
    }

    EXPECT_TRUE(form.Strip(1)->Analysis()->sections.empty());
    for (auto kind : {audio::TCandidateKind::Climax, audio::TCandidateKind::Representative})
        EXPECT_TRUE(form.Strip(1)->MarkRect(kind).isEmpty());
    // Off the marks, the tooltip names the segment: the common one, cut at the track's end.
    EXPECT_EQ(form.Strip(1)->ToolTipAt(form.Strip(1)->rect().center()).toStdString(),
              "Отрезок интро: 0:00–0:08");
    EXPECT_EQ(form.Strip(2)->Analysis(), nullptr);
    EXPECT_EQ(form.Strip(2)->ToolTipAt(form.Strip(2)->rect().center()), QString());
}

// A click on a part plays it through the row's ▶; a double click takes its start as the row's
// own; a click beside the marks selects the row as anywhere else in it.
TEST_F(TracksTest, APartIsHeardWithAClickAndTakenWithADoubleClick) {
    drives = {Disc("Disc", {ToneTrack(1, 3), SongTrack("ABABCBAB", 1)})};
    Start();
    TTracksForm form(Request(0, 2), Main);
    form.show();
    TTrackStrip* strip = form.Strip(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->Analysis() != nullptr; }, 60000));
    const auto chorus = strip->Analysis()->Candidate(audio::TCandidateKind::Chorus);
    ASSERT_TRUE(chorus);
    const QPoint mark = strip->MarkRect(audio::TCandidateKind::Chorus).center();
    const auto& pcm = drives[0]->tracks[1].pcm;

    QTest::mouseClick(strip, Qt::LeftButton, {}, mark);
    EXPECT_EQ(form.Player()->PlayingTrack(), 1);
    EXPECT_EQ(form.PlayButton(1)->text().toStdString(), "■");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sound_->bytes > 0; }, 10000));
    EXPECT_EQ(sound_->firstBytes,
              std::string(reinterpret_cast<const char*>(pcm.data()) + *chorus * 4, 16));
    EXPECT_FALSE(form.Plan()[1].startFrame) << "a click only listens";

    QTest::mouseDClick(strip, Qt::LeftButton, {}, mark);
    EXPECT_EQ(form.Plan()[1].startFrame, *chorus);
    EXPECT_EQ(Cell(form, 1, TTracksForm::ColStart), StartText(*chorus).toStdString());

    form.Table->selectRow(0);
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, strip->height() - 2));
    EXPECT_EQ(form.Table->currentRow(), 1);
    EXPECT_EQ(form.Plan()[1].startFrame, *chorus);
}

// In both languages the dialog's buttons and the main window's plan line show their whole text.
TEST_F(TracksTest, TextsFitInBothLanguages) {
    std::vector<CdTestTrack> tracks;
    for (int k = 1; k <= 20; ++k)
        tracks.push_back(ToneTrack(k, 0.2));
    drives = {Disc("Disc", std::move(tracks))};
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        SetWindowLanguage(language);
        Start();
        auto form_ = std::make_unique<TTracksForm>(Request(0, 20), Main);
        TTracksForm& form = *form_;
        form.show();
        QApplication::processEvents();
        for (QPushButton* button : form.findChildren<QPushButton*>())
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 6, button->width())
                << button->text().toStdString();
        // A strip's progress, at its longest.
        form.Strip(0)->SetProgress(1.0);
        EXPECT_LE(form.Strip(0)->fontMetrics().horizontalAdvance(form.Strip(0)->ProgressText()) + 4,
                  form.Strip(0)->width())
            << form.Strip(0)->ProgressText().toStdString();
        QHeaderView* header = form.Table->horizontalHeader();
        for (int column = 0; column < TTracksForm::ColCount; ++column)
            EXPECT_LE(header->fontMetrics().horizontalAdvance(
                          form.Table->horizontalHeaderItem(column)->text()) +
                          8,
                      header->sectionSize(column))
                << column;
        TDiscPlan plan(20);
        plan[3].included = false;
        plan[4].startFrame = 1;
        plan[5].frames = 1;
        Main->PlanLine->setText(TrackPlanLine(plan));
        EXPECT_EQ(Main->PlanLine->text().toStdString(),
                  std::string(language) == "en" ? "Tracks: 19 of 20, own starts, own lengths"
                                                : "Дорожки: 19 из 20, свои начала, свои длины");
        EXPECT_LE(Main->PlanLine->sizeHint().width(), Main->PlanLine->width());
        form_.reset();
        Application->DestroyForms();
    }
    SetWindowLanguage("ru");
    SetTranslator({});
}

} // namespace
