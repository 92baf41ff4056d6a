#pragma once
// TApplication: the program's application object. It sets up the look, owns the forms, runs the
// message loop that first shows the main form, hands pending messages to Qt on request, and is
// the default exception handler that every event handler runs behind.

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;

class TApplication {
  public:
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Needs a QApplication. Sets the style and the font, points the message pump
    // (platform/Messages.h) at Qt's event processing, and clears Terminated.
    void Initialize();

    // Constructs a form of class T, stores it in reference, then runs its OnCreate. The first form
    // created becomes the main form. The application owns the form until DestroyForms.
    template <class T> void CreateForm(T*& reference) {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form), [&reference] { reference = nullptr; });
        reference->DoCreate();
    }

    // Shows the main form and runs the message loop until Terminate; returns at once when the
    // application was terminated before, or has no main form.
    void Run();
    // Ends the message loop (or keeps Run from starting it).
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles every pending event (input, paint, timers) and returns.
    void ProcessMessages();

    // Runs body; an exception it throws is shown by HandleException. True when body returned.
    bool Protect(const std::function<void()>& body) noexcept;
    // The default exception handler: shows the error's text in a message box with the
    // application's title and an error icon, and returns.
    void HandleException(std::exception_ptr error) noexcept;

    // Destroys the forms, the last created first (each one's OnDestroy runs), and clears their
    // references and the main form.
    void DestroyForms();

    TForm* MainForm() const { return mainForm_; }
    // Title of the simple message windows: the project's name unless set.
    const std::string& Title() const { return title_; }
    void SetTitle(std::string value) { title_ = std::move(value); }

  private:
    void Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference);

    struct TOwnedForm {
        std::unique_ptr<TForm> form;
        std::function<void()> clearReference;
    };
    std::vector<TOwnedForm> forms_;
    TForm* mainForm_ = nullptr;
    std::string title_;
    bool terminated_ = false;
    bool running_ = false;
};

// The one application object of the program.
extern TApplication* const Application;
