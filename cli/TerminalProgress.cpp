#include "cli/TerminalProgress.h"

#include "platform/Translate.h"

#include <atomic>
#include <csignal>

namespace {
std::atomic<int> interruptSignal{0};

void OnInterrupt(int signal) {
    int none = 0;
    interruptSignal.compare_exchange_strong(none, signal);
}

std::string Clock2(long seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
    return text;
}
} // namespace

TTerminalProgress::TTerminalProgress(std::FILE* out, bool interactive, bool quiet)
    : out_(out), interactive_(interactive), quiet_(quiet) {}

void TTerminalProgress::CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool TTerminalProgress::Interrupted() {
    return interruptSignal != 0;
}

int TTerminalProgress::InterruptSignal() {
    return interruptSignal;
}

bool TTerminalProgress::CancelRequested() const {
    return Interrupted();
}

void TTerminalProgress::Warning(const std::string& text) {
    if (quiet_)
        return;
    Finish();
    std::fprintf(out_, "vozodaz-cli: %s\n",
                 FormatText(Translate("vozodaz-cli", "warning: %1"), {text}).c_str());
    std::fflush(out_);
    lastDraw_ = {};
}

void TTerminalProgress::ProcessMessages() {
    Draw(false);
}

void TTerminalProgress::Enter(Stage stage) {
    if (stage_ == stage)
        return;
    Finish();
    stage_ = stage;
    stageStart_ = Clock::now();
    stageDone_ = false;
    lastPlainPercent_ = -1;
}

void TTerminalProgress::SetGrabPosition(int position) {
    grabPosition_ = position;
    if (position > 0) {
        Enter(Stage::Capture);
        if (!interactive_ && !quiet_) {
            if (grabMax_ > 0)
                std::fprintf(out_, "Capturing track %d of %d\n", position, grabMax_);
            else
                std::fprintf(out_, "Capturing track %d\n", position);
        }
        Draw(true);
    }
}

void TTerminalProgress::SetGrabText(const std::string& text) {
    // A cancelled capture ends too: its bar stays where the cancel found it.
    if (text == "OK" && stage_ == Stage::Capture && CancelRequested()) {
        Draw(true);
        Finish();
    } else if (text == "OK" && stage_ == Stage::Capture) {
        stageDone_ = true;
        Draw(true);
        Finish();
    }
}

void TTerminalProgress::SetLamePosition(int position) {
    lamePosition_ = position;
    if (position > 0) {
        // An MP3 is encoded while the tracks are read: the capture's bar tells how far, and so
        // do the plain lines between the tracks'.
        if (stage_ != Stage::Capture || stageDone_)
            Enter(Stage::Encode);
        if (!interactive_ && !quiet_ && (position / 10 != lastPlainPercent_ / 10)) {
            std::fprintf(out_, "Encoding %d%%\n", position);
            lastPlainPercent_ = position;
        }
        Draw(false);
    }
}

void TTerminalProgress::SetLameText(const std::string& text) {
    if (text == "OK") {
        if (stage_ == Stage::Encode)
            Draw(true);
        Finish();
        stage_ = Stage::None;
    }
}

std::string TTerminalProgress::Bar(double fraction) const {
    const int width = 30;
    const int filled = static_cast<int>(fraction * width + 0.5);
    // Appended piece by piece: GCC 12 takes "[" + std::string for an overlap (-Wrestrict).
    std::string bar = "[";
    bar.append(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '-');
    bar += ']';
    return bar;
}

void TTerminalProgress::Draw(bool force) {
    if (quiet_ || !interactive_ || stage_ == Stage::None)
        return;
    const auto now = Clock::now();
    if (!force && now - lastDraw_ < std::chrono::milliseconds(100))
        return;
    lastDraw_ = now;
    double fraction = 0;
    std::string label;
    if (stage_ == Stage::Capture) {
        // A track counts as done once the next one begins.
        const int done = grabPosition_ > 0 ? grabPosition_ - 1 : 0;
        fraction = stageDone_ ? 1.0 : grabMax_ > 0 ? static_cast<double>(done) / grabMax_ : 0;
        label = "Capture " + Bar(fraction) + " track " + std::to_string(grabPosition_) + "/" +
                std::to_string(grabMax_);
        if (lamePosition_ > 0 && !stageDone_)
            label += ", encoded " + std::to_string(lamePosition_) + "%";
    } else {
        fraction = lameMax_ > 0 ? static_cast<double>(lamePosition_) / lameMax_ : 0;
        label = "Encode  " + Bar(fraction) + " " + std::to_string(lamePosition_) + "%";
    }
    const double elapsed = std::chrono::duration<double>(now - stageStart_).count();
    if (fraction > 0.02 && fraction < 1)
        label += "  " + Clock2(static_cast<long>(elapsed / fraction - elapsed + 0.5)) + " left";
    std::fprintf(out_, "\r%-72s", label.c_str());
    std::fflush(out_);
    lineOpen_ = true;
}

void TTerminalProgress::Finish() {
    if (lineOpen_) {
        std::fputc('\n', out_);
        std::fflush(out_);
        lineOpen_ = false;
    }
}
