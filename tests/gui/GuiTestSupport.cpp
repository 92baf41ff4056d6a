/*
 * Gives each GUI test a fresh temporary folder that holds its settings file and data home, swaps
 * in-memory CD drives for real ones, and sends every dialog through a TDialogRecorder that logs it
 * and answers from scripted queues. SetUp prepares the folder, the globals and the drives list.
 * Create installs that list and builds the forms, so a test may replace drives between SetUp and
 * Create. Start also shows the main window. TearDown destroys the forms before it clears the hook
 * and the drives and deletes the folder.
 */
#include "GuiTestSupport.h"

#include "app/zorudozuzev.h"
#include "job/ProcessForm.h"
#include "platform/Application.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// Every request is logged before it is answered. An empty queue gives the default answer: IDOK for
// a message box, cancel (0) for a folder or file chooser.
int TDialogRecorder::Answer(TDialogRequest& request) {
    requests.push_back(request);
    switch (request.kind) {
    case TDialogRequest::TKind::Message:
        return IDOK;
    case TDialogRequest::TKind::MessageBox: {
        if (answers.empty())
            return IDOK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    case TDialogRequest::TKind::SelectDirectory:
    case TDialogRequest::TKind::SelectFile: {
        if (folders.empty())
            return 0;
        // The chosen path goes back to the caller through the request, which is taken by
        // reference; a scripted "" pops the queue but still cancels.
        request.directory = folders.front();
        folders.pop_front();
        return request.directory.empty() ? 0 : 1;
    }
    }
    // Reached only for a kind outside the enum.
    return 0;
}

std::vector<std::string> TDialogRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const TDialogRequest& request : requests)
        texts.push_back(request.text);
    return texts;
}

std::shared_ptr<CdTestDrive> DiscDrive(const std::string& description,
                                       std::vector<uint32_t> lengths) {
    auto drive = std::make_shared<CdTestDrive>();
    drive->description = description;
    drive->overrideTrackCount = true;
    drive->trackCount = static_cast<uint32_t>(lengths.size());
    drive->reportedLengths = std::move(lengths);
    return drive;
}

void GuiTest::SetUp() {
    // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the created folder's path.
    char pattern[] = "/tmp/vozodaz-gui-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
    settings_ = folder_ + "/vozodaz.ini";
    // Set before Create, so the forms read and write this test's file.
    SettingsFileName = settings_;
    FirstShow = true;
    DiscPresent = false;

    ::unsetenv("VOZODAZ_DISC_IMAGES");
    // Track plans go to the test's folder, never the user's.
    ::setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    // With real drives off, only the drives that Create installs are seen.
    CdUseRealDrives(false);
    CdSetInitFailure(false);
    // 176400 bytes is one second of 44.1 kHz 16-bit stereo audio, so the tracks last 10 s and 20
    // s.
    drives = {DiscDrive("Drive A", {176400 * 10, 176400 * 20})};
    auto empty = std::make_shared<CdTestDrive>();
    empty->description = "Drive B";
    empty->ready = false;
    drives.push_back(empty);

    SetDialogHook([this](TDialogRequest& request) { return dialogs.Answer(request); });
    Application->Initialize();
}

void GuiTest::TearDown() {
    // Forms go first, while the hook and drives they may still use are in place.
    Application->DestroyForms();
    SetDialogHook({});
    CdInstallTestDrives({});
    CdSetInitFailure(false);
    std::filesystem::remove_all(folder_);
}

void GuiTest::Create() {
    CdInstallTestDrives(drives);
    Application->CreateForm(Main);
    Application->CreateForm(Process);
}

void GuiTest::Start() {
    Create();
    ASSERT_NE(Main, nullptr);
    Main->Show();
}

void GuiTest::WriteSettings(const std::string& text) const {
    std::ofstream(settings_, std::ios::binary) << text;
}

std::string GuiTest::ReadSettings() const {
    std::ifstream in(settings_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
