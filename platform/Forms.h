#pragma once
// TForm: a top-level window with the form events (create, show, close, destroy), a modal result
// that is a plain integer, and a start position. Every event handler of a form runs behind the
// application's default exception handler (platform/Application.h), so nothing a handler throws
// reaches Qt's event loop.

#include "platform/Application.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>

class QCloseEvent;
class QShowEvent;

// Modal results.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// What closing a form does, as its OnClose handler decides.
enum class TCloseAction { caNone, caHide };

// Where a form appears when it is shown.
enum class TPosition {
    poDesigned,       // where its geometry says
    poDesktopCenter,  // centred on the screen at its first showing
    poMainFormCenter, // centred over the application's main form at every showing
};

using TNotifyHandler = std::function<void(QObject* Sender)>;
using TCloseHandler = std::function<void(QObject* Sender, TCloseAction& Action)>;

// UTF-8 texts to and from Qt's strings.
inline QString ToQString(const std::string& text) {
    return QString::fromStdString(text);
}
inline std::string FromQString(const QString& text) {
    return text.toStdString();
}

class TForm : public QWidget {
    Q_OBJECT
  public:
    explicit TForm(QWidget* parent = nullptr);
    ~TForm() override;

    // The font every form and dialog uses: an 8-point sans serif, 11 pixels high.
    static QFont FormFont();

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }

    TPosition Position() const { return position_; }
    void SetPosition(TPosition value) { position_ = value; }

    // Shows the form modelessly and brings it to the front; Hide takes it off the screen.
    void Show();
    void Hide();

    // Form events. OnShow runs each time the hidden form becomes visible; OnClose when the user or
    // the program asks the form to close (Action starts as caHide; caNone keeps it open).
    TNotifyHandler OnCreate;
    TNotifyHandler OnShow;
    TCloseHandler OnClose;
    TNotifyHandler OnDestroy;

    // Runs OnCreate; the application calls it once, right after constructing the form.
    void DoCreate();
    // Runs OnDestroy, once however often it is called. The application calls it before it deletes
    // a form, and every derived form calls it first thing in its destructor, while its controls
    // still exist.
    void DoDestroy();

  protected:
    // A slot that runs body behind the application's exception handler.
    template <class F> static auto Guarded(F body) {
        return [body = std::move(body)]() { Application->Protect(body); };
    }

    void showEvent(QShowEvent* event) override;
    // The main form's close ends the application's message loop; a handler that throws keeps the
    // form open. A form without a close box (no WindowCloseButtonHint) cannot be closed at all.
    void closeEvent(QCloseEvent* event) override;

  private:
    void PlaceOnScreen();

    int modalResult_ = mrNone;
    TPosition position_ = TPosition::poDesigned;
    bool shownBefore_ = false;
    bool destroyed_ = false;
};
