#pragma once
// What the intro job does to whatever shows its progress: the progress dialog in the window
// program, a terminal bar in the command line, a recorder in tests.

#include <string>

class TProgressView {
  public:
    virtual ~TProgressView() = default;

    // Capture group: bar range and position, and the label above the bar.
    virtual void SetGrabMax(int max) = 0;
    virtual void SetGrabPosition(int position) = 0;
    virtual void SetGrabText(const std::string& text) = 0;
    // Compression group.
    virtual void SetLameMax(int max) = 0;
    virtual void SetLamePosition(int position) = 0;
    virtual void SetLameText(const std::string& text) = 0;
    // Hands pending window messages to the message loop (repaint, the Cancel button, the timer).
    virtual void ProcessMessages() = 0;
    // True once the user asked to cancel.
    virtual bool CancelRequested() const = 0;
    // Something the finished intro leaves out (a track skipped or cut, sectors that could not be
    // read). The job goes on; the front end tells the user once the job is over.
    virtual void Warning(const std::string& text) = 0;
};
