#pragma once
// What the GUI tests share: a fixture with a temporary folder and settings file, in-memory CD
// drives, and a dialog hook that records every dialog and answers it from a script.

#include "cdaudio/CdTestSetup.h"
#include "platform/Dialogs.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

// Records dialogs and answers them: messages with IDOK, message boxes and folder browsers with the
// next scripted answer (IDOK / cancel when none is left).
class TDialogRecorder {
  public:
    std::vector<TDialogRequest> requests;
    // Next answers: a message box's button, or for a folder browser (or file chooser) a folder
    // (or file) to confirm ("" to cancel).
    std::deque<int> answers;
    std::deque<std::string> folders;

    int Answer(TDialogRequest& request);
    std::vector<std::string> Texts() const;
};

class GuiTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Installs the drives, then creates the main window and the hidden progress dialog as the
    // main routine does.
    void Create();
    // Create(), then the main window's first showing (the settings are loaded).
    void Start();
    void WriteSettings(const std::string& text) const;
    std::string ReadSettings() const;
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }

    // Two drives: "Drive A" with a ready two-track disc, "Drive B" empty with its tray closed.
    std::vector<std::shared_ptr<CdTestDrive>> drives;
    TDialogRecorder dialogs;
    std::string folder_;
    std::string settings_;
};

// A drive holding a ready disc of the given track lengths in bytes (reported, no PCM).
std::shared_ptr<CdTestDrive> DiscDrive(const std::string& description,
                                       std::vector<uint32_t> lengths);
