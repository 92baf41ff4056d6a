// Shows the progress dialog as it looks in the middle of a job (third of twelve tracks captured,
// compression waiting), or with the argument "extras" the "Дополнительно…" dialog with some
// choices made, or with "locked-drive" the main window on a drive the user may not open, with the
// message that tells how to get access; for screenshots of the documentation, in the locale's
// language. Runs until it is killed.
#include "app/ExtrasForm.h"
#include "app/Language.h"
#include "app/zorudozuzev.h"
#include "cdaudio/CdTestDrives.h"
#include "job/ProcessForm.h"
#include "platform/Translate.h"

#include <QApplication>

#include <string>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    SetWindowLanguage(WindowLanguage(MessageLanguage()));
    CdUseRealDrives(false);
    auto drive = std::make_shared<CdTestDrive>();
    const bool locked = argc > 1 && std::string(argv[1]) == "locked-drive";
    if (locked) {
        drive->description = "HL-DT-ST DVDRAM GH24NSD1 (/dev/sr0)";
        drive->ready = false;
        drive->status = CdDriveStatus{CdState::NoPermission, "no permission to open /dev/sr0"};
    }
    CdInstallTestDrives({drive});
    SettingsFileName = "/nonexistent/vozodaz.ini";
    Application->Initialize();
    Application->CreateForm(Main);
    Application->CreateForm(Process);
    if (argc > 1 && std::string(argv[1]) == "extras") {
        TExtrasForm extras;
        TExtras choices;
        choices.effects.normalize = true;
        choices.effects.fadeInMs = 50;
        choices.effects.fadeOutMs = 1000;
        choices.startMode = audio::TStartMode::Auto;
        choices.lookUpTitles = true;
        extras.SetExtras(choices);
        extras.exec();
        Application->DestroyForms();
        return 0;
    }
    if (locked) {
        Main->show();
        const int status = QApplication::exec();
        Application->DestroyForms();
        return status;
    }
    Process->SetGrabMax(12);
    Process->SetGrabPosition(3);
    Process->SetGrabText(Translate("IntroJob", "Захват дорожки ") + "3/12");
    Process->SetLameText(Translate("IntroJob", "Ожидание"));
    Process->Show();
    const int status = QApplication::exec();
    Application->DestroyForms();
    return status;
}
