#pragma once
// The intro job's progress on a terminal: one bar per stage redrawn in place when stderr is a
// terminal, plain lines when it is not, nothing when quiet. Ctrl-C is the Cancel button.

#include "job/ProgressView.h"

#include <chrono>
#include <cstdio>
#include <string>

class TTerminalProgress : public TProgressView {
  public:
    TTerminalProgress(std::FILE* out, bool interactive, bool quiet);

    void SetGrabMax(int max) override { grabMax_ = max; }
    void SetGrabPosition(int position) override;
    void SetGrabText(const std::string& text) override;
    void SetLameMax(int max) override { lameMax_ = max; }
    void SetLamePosition(int position) override;
    void SetLameText(const std::string& text) override;
    void ProcessMessages() override;
    bool CancelRequested() const override;
    // Printed on the spot, on a line of its own (nothing when quiet).
    void Warning(const std::string& text) override;

    // Makes SIGINT, SIGTERM and SIGHUP ask for a cancel (instead of ending the process), so the
    // job can remove its temporary files on the way out.
    static void CatchInterrupt();
    static bool Interrupted();
    // The signal that asked for the cancel (0: none).
    static int InterruptSignal();
    // Ends a bar line left open.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;
    enum class Stage { None, Capture, Encode };
    void Enter(Stage stage);
    void Draw(bool force);
    std::string Bar(double fraction) const;

    std::FILE* out_;
    bool interactive_;
    bool quiet_;
    Stage stage_ = Stage::None;
    Clock::time_point stageStart_{};
    Clock::time_point lastDraw_{};
    bool lineOpen_ = false;
    bool stageDone_ = false;
    int grabMax_ = 0;
    int grabPosition_ = 0;
    int lameMax_ = 100;
    int lamePosition_ = 0;
    int lastPlainPercent_ = -1;
};
