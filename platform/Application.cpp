#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/Messages.h"

#include <QApplication>
#include <QStyleFactory>

namespace {
TApplication theApplication;
} // namespace

TApplication* const Application = &theApplication;

TApplication::TApplication() : title_(VOZODAZ_PROJECT_NAME) {}

TApplication::~TApplication() {
    // Forms are widgets: without a QApplication left they cannot be destroyed any more.
    if (!QApplication::instance()) {
        for (TOwnedForm& owned : forms_)
            static_cast<void>(owned.form.release());
    }
}

void TApplication::Initialize() {
    terminated_ = false;
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    QApplication::setFont(TForm::FormFont());
    QApplication::setQuitOnLastWindowClosed(false);
    SetMessagePump([] { Application->ProcessMessages(); });
}

void TApplication::Adopt(std::unique_ptr<TForm> form, std::function<void()> clearReference) {
    if (!mainForm_)
        mainForm_ = form.get();
    forms_.push_back(TOwnedForm{std::move(form), std::move(clearReference)});
}

void TApplication::Run() {
    if (terminated_ || !mainForm_)
        return;
    mainForm_->Show();
    if (terminated_)
        return;
    running_ = true;
    QApplication::exec();
    running_ = false;
}

void TApplication::Terminate() {
    terminated_ = true;
    if (running_)
        QApplication::quit();
}

void TApplication::ProcessMessages() {
    QApplication::processEvents(QEventLoop::AllEvents);
}

bool TApplication::Protect(const std::function<void()>& body) noexcept {
    try {
        body();
        return true;
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

void TApplication::HandleException(std::exception_ptr error) noexcept {
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "Unknown error";
    }
    try {
        MessageBox(text, title_, MB_OK | MB_ICONERROR);
    } catch (...) {
        // The report itself failed (a dialog hook that throws); there is nobody left to tell.
    }
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        TOwnedForm owned = std::move(forms_.back());
        forms_.pop_back();
        if (owned.form.get() == mainForm_)
            mainForm_ = nullptr;
        owned.form->DoDestroy();
        owned.form.reset();
        if (owned.clearReference)
            owned.clearReference();
    }
    mainForm_ = nullptr;
}
