#pragma once
// A progress view that shows nothing, for job tests that look only at the files a job makes; a
// test may still cancel through it.

#include "job/ProgressView.h"

#include <string>

class TQuietView : public TProgressView {
  public:
    void SetGrabMax(int) override {}
    void SetGrabPosition(int) override {}
    void SetGrabText(const std::string&) override {}
    void SetLameMax(int) override {}
    void SetLamePosition(int) override {}
    void SetLameText(const std::string&) override {}
    void ProcessMessages() override {}
    bool CancelRequested() const override { return cancel; }
    void Warning(const std::string&) override {}

    bool cancel = false;
};
