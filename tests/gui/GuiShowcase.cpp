// Shows the progress dialog as it looks in the middle of a job (third of twelve tracks captured,
// compression waiting), for screenshots of the documentation. Runs until it is killed.
#include "app/zorudozuzev.h"
#include "cdaudio/CdTestDrives.h"
#include "job/ProcessForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    CdUseRealDrives(false);
    CdInstallTestDrives({std::make_shared<CdTestDrive>()});
    SettingsFileName = "/nonexistent/vozodaz.ini";
    Application->Initialize();
    Application->CreateForm(Main);
    Application->CreateForm(Process);
    Process->SetGrabMax(12);
    Process->SetGrabPosition(3);
    Process->SetGrabText("Захват дорожки 3/12");
    Process->SetLameText("Ожидание");
    Process->Show();
    const int status = QApplication::exec();
    Application->DestroyForms();
    return status;
}
