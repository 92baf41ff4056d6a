// Shows the progress dialog as it looks in the middle of a job (third of twelve tracks captured,
// compression waiting), with "series" in the middle of a series of discs, or with the argument
// "extras" the "Дополнительно…" dialog with some choices made, or with "locked-drive" the main
// window on a drive the user may not open, with the message that tells how to get access, or with
// "unusable-drive" on a drive that cannot be used with the message that says why, or with
// "empty-folder" / "uncreatable-folder" the main window after a click on START with no work folder
// / one that cannot be made, or with "tracks" the "Дорожки…" dialog for the first disc image of
// VOZODAZ_DISC_IMAGES with a plan (stored in the data folder, so the main window shows it too) and
// one segment playing, or with "strips" the "Дорожки…" dialog on a disc of synthetic songs of
// several forms and tempi, every strip analysed and the tooltip of a chorus showing (the file named
// by VOZODAZ_SHOWCASE_READY is made once it is); for screenshots of the documentation, in the
// locale's language. Runs until it is killed.
#include "app/ExtrasForm.h"
#include "app/SoundOutput.h"
#include "app/TracksForm.h"
#include "app/Language.h"
#include "app/zorudozuzev.h"
#include "cdaudio/BASSCD.h"
#include "cdaudio/CdTestSetup.h"
#include "job/ProcessForm.h"
#include "platform/Dialogs.h"
#include "platform/LabeledEdit.h"
#include "platform/Translate.h"
#include "tools/TestSong.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    SetWindowLanguage(WindowLanguage(MessageLanguage()));
    CdUseRealDrives(false);
    auto drive = std::make_shared<CdTestDrive>();
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool locked = mode == "locked-drive";
    const bool unusable = mode == "unusable-drive";
    const bool start = mode == "empty-folder" || mode == "uncreatable-folder";
    if (unusable) {
        drive->description = "Disc image /home/user/discs/broken.cue";
        drive->ready = false;
        drive->status = CdDriveStatus{
            CdState::Unusable, "the image cannot be used: the data file broken.bin is missing"};
    }
    if (locked) {
        drive->description = "HL-DT-ST DVDRAM GH24NSD1 (/dev/sr0)";
        drive->ready = false;
        drive->status = CdDriveStatus{CdState::NoPermission, "no permission to open /dev/sr0"};
    }
    // The songs of the strips: form, tempo, title.
    const struct {
        const char* form;
        double bpm;
        const char* title;
    } songs[] = {
        {"ABABCB", 120, "Утро над рекой"},    {"AABABB", 104, "Песня о дороге"},
        {"ABCABD", 132, "Северный ветер"},    {"ABAB", 96, "Колыбельная"},
        {"AABBCBB", 140, "Танец на площади"}, {"ABABD", 112, "Письмо издалека"},
        {"ACABCB", 126, "Огни города"},       {"ABABCBB", 118, "Дождь в сентябре"},
    };
    if (mode == "strips") {
        drive->description = "Disc image /home/user/discs/songs.cue";
        uint64_t seed = 1;
        for (const auto& song : songs) {
            const TestSong::TSong made = TestSong::MakeSong(song.form, song.bpm, seed++, 4);
            CdTestTrack track;
            track.pcm.resize(made.pcm.size() * 2);
            std::memcpy(track.pcm.data(), made.pcm.data(), track.pcm.size());
            track.title = song.title;
            drive->tracks.push_back(std::move(track));
        }
    }
    // The tracks dialog shows a disc image; the other modes a test drive.
    if (mode != "tracks")
        CdInstallTestDrives({drive});
    SettingsFileName = "/nonexistent/vozodaz.ini";
    Application->Initialize();
    Application->CreateForm(Main);
    Application->CreateForm(Process);
    if (mode == "tracks") {
        CdDiscLayout layout;
        if (!BASS_CD_GetDiscLayout(0, &layout))
            return 1;
        // Left out: a spoken interlude and the bonus remix; a chorus taken from its own start.
        TDiscPlan plan(layout.tracks.size());
        for (size_t track : {6u, 12u, 19u})
            if (track < plan.size())
                plan[track].included = false;
        plan[1].startFrame = 31 * 44100 + 44100 / 5;
        plan[3].startFrame = 12 * 44100;
        plan[3].frames = 12 * 44100;
        plan[8].startFrame = 24 * 44100;
        SaveDiscPlan(DiscPlanFolder(), layout, plan);
        // Nothing to hear in a screenshot, and a segment that stays playing.
        auto record = std::make_shared<TNullSoundOutput::TRecord>();
        SetSoundOutputFactory([record] { return std::make_unique<TNullSoundOutput>(record, 4); });
        TIntroRequest request;
        request.drive = 0;
        TTracksForm tracks(request);
        tracks.show();
        tracks.Table->selectRow(3);
        tracks.PlayButton(3)->click();
        const int status = QApplication::exec();
        Application->DestroyForms();
        return status;
    }
    if (mode == "strips") {
        TIntroRequest request;
        request.drive = 0;
        request.lengthSeconds = 15;
        request.offsetSeconds = 10;
        TTracksForm tracks(request);
        TDiscPlan plan(drive->tracks.size());
        plan[3].included = false;
        plan[5].startFrame = 24 * 44100;
        tracks.SetPlan(plan);
        tracks.show();
        tracks.Table->selectRow(1);
        // Once every strip is drawn from its analysis: the tooltip of the first chorus.
        QTimer wait;
        QObject::connect(&wait, &QTimer::timeout, [&] {
            for (int row = 0; row < tracks.Table->rowCount(); ++row)
                if (plan[static_cast<size_t>(row)].included && !tracks.Strip(row)->Analysis())
                    return;
            wait.stop();
            TTrackStrip* strip = tracks.Strip(0);
            const QPoint mark = strip->MarkRect(audio::TCandidateKind::Chorus).center();
            QToolTip::showText(strip->mapToGlobal(mark), strip->ToolTipAt(mark), strip);
            if (const char* ready = std::getenv("VOZODAZ_SHOWCASE_READY"))
                QTimer::singleShot(500, [ready] { std::ofstream(ready).close(); });
        });
        wait.start(100);
        const int status = QApplication::exec();
        Application->DestroyForms();
        return status;
    }
    if (argc > 1 && std::string(argv[1]) == "extras") {
        TExtrasForm extras;
        TExtras choices;
        choices.effects.normalize = true;
        choices.effects.loudnessTarget = -14;
        choices.effects.fadeInMs = 50;
        choices.effects.fadeOutMs = 1000;
        choices.crossfadeMs = 1500;
        choices.totalSeconds = 60;
        choices.startMode = audio::TStartMode::Auto;
        choices.lookUpTitles = true;
        choices.video = TVideoShape::Vertical;
        choices.page = true;
        choices.series = true;
        extras.SetExtras(choices);
        extras.exec();
        Application->DestroyForms();
        return 0;
    }
    if (start) {
        drive->tracks.resize(2);
        Main->Show();
        Main->WorkFolder->setText(mode == "empty-folder" ? QString()
                                                         : QStringLiteral("/proc/vozodaz/intro"));
        // The question to create the folder is answered Yes, so the error shows.
        if (mode == "uncreatable-folder")
            SetDialogHook([](TDialogRequest& request) {
                if (request.flags != (MB_YESNO | MB_ICONQUESTION)) {
                    SetDialogHook({});
                    return MessageBox(request.text, request.caption, request.flags);
                }
                return IDYES;
            });
        QTimer::singleShot(1200, [] { Main->StartButton->click(); });
    }
    if (locked || unusable || start) {
        Main->show();
        const int status = QApplication::exec();
        Application->DestroyForms();
        return status;
    }
    Process->SetGrabMax(12);
    Process->SetGrabPosition(3);
    Process->SetGrabText(Translate("IntroJob", "Захват дорожки ") + "3/12");
    Process->SetLameText(Translate("IntroJob", "Ожидание"));
    if (mode == "series") {
        Process->ShowSeries(true);
        Process->SetSeriesState(
            FromQString(QCoreApplication::translate("TMain", "Диск %1: %2")
                            .arg(4)
                            .arg(QStringLiteral("Оркестр Вознесенского - Старый вальс"))));
        Process->AddSeriesMade("Оркестр Вознесенского - Двадцать песен.mp3", {});
        Process->AddSeriesFailed(FromQString(
            QCoreApplication::translate("TMain", "%1 — не сделано: %2")
                .arg(QStringLiteral("Огни города"),
                     ToQString(FormatText(Translate("IntroJob", "Ошибка чтения дорожки %1 на "
                                                                "%2 (привод %3)"),
                                          {"2", "0:41", "HL-DT-ST DVDRAM GH24NSD1 (/dev/sr0)"}) +
                               ": " +
                               FormatText(Translate("IntroJob", "диск здесь не читается: %1 "
                                                                "чтений подряд не удались"),
                                          {"64"})))));
        Process->AddSeriesMade("Оркестр Вознесенского - Зимний сад.mp3",
                               {"Дорожка 5, 0:12: не читается, пропущено 280 мс"});
    }
    Process->Show();
    const int status = QApplication::exec();
    Application->DestroyForms();
    return status;
}
