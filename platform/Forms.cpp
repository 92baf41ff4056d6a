#include "platform/Forms.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>

TForm::TForm(QWidget* parent) : QWidget(parent) {
    setFont(FormFont());
    // Group boxes as the layouts expect them: the frame line runs through the middle of the
    // caption, so the controls placed 16 pixels down stand clear below it.
    setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 6px; padding: 0px 2px; }"));
}

TForm::~TForm() = default;

QFont TForm::FormFont() {
    // The condensed face keeps every caption within the control sizes of the layouts; the plain
    // sans serif of the system stands in when it is not installed.
    QFont font;
    font.setFamilies(
        QStringList{QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

void TForm::Show() {
    show();
    raise();
    activateWindow();
}

void TForm::Hide() {
    hide();
}

void TForm::DoCreate() {
    if (OnCreate)
        Application->Protect([this] { OnCreate(this); });
}

void TForm::DoDestroy() {
    if (destroyed_)
        return;
    destroyed_ = true;
    if (OnDestroy)
        Application->Protect([this] { OnDestroy(this); });
}

void TForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window coming back from the task bar is no new showing.
    if (event->spontaneous())
        return;
    PlaceOnScreen();
    shownBefore_ = true;
    if (OnShow)
        Application->Protect([this] { OnShow(this); });
}

void TForm::closeEvent(QCloseEvent* event) {
    if (!(windowFlags() & Qt::WindowCloseButtonHint)) {
        event->ignore();
        return;
    }
    TCloseAction action = TCloseAction::caHide;
    const bool handled =
        !OnClose || Application->Protect([this, &action] { OnClose(this, action); });
    if (!handled || action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    event->accept();
    if (Application->MainForm() == this)
        Application->Terminate();
}

void TForm::PlaceOnScreen() {
    QRect area;
    switch (position_) {
    case TPosition::poDesigned:
        return;
    case TPosition::poDesktopCenter:
        if (shownBefore_)
            return;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        break;
    case TPosition::poMainFormCenter:
        if (const TForm* main = Application->MainForm(); main && main != this)
            area = main->geometry();
        else if (const QScreen* screen = QGuiApplication::primaryScreen())
            area = screen->availableGeometry();
        break;
    }
    // Centres the client area; the window frame, if any, goes around it.
    if (area.isValid())
        setGeometry(QRect(area.center() - QPoint(width() / 2, height() / 2), size()));
}
