#pragma once
// What the desktop is told while the window is not in front: a job's progress on the program's
// taskbar entry (the com.canonical.Unity.LauncherEntry signal that Plasma and the common docks
// read), and a notification when a job ends (org.freedesktop.Notifications), with an action that
// opens the intro's folder. All of it over the session bus; without a bus or a notification
// service nothing is sent and nothing fails or waits long.

#include <QObject>
#include <QString>

class TDesktopNotice : public QObject {
    Q_OBJECT
  public:
    // The desktop entry the taskbar knows the program by.
    static constexpr const char* DesktopEntry = "application://org.example.vozodaz.desktop";

    explicit TDesktopNotice(QObject* parent = nullptr);
    // A job's progress, 0 to 1, shown on the taskbar entry; Hide() takes it away. Sent when it
    // moves by a hundredth or more.
    void Progress(double fraction);
    void Hide();
    // A notification: summary and body as given; with folder, an action that opens it. Returns
    // the service's number for it, 0 when none was shown.
    uint32_t Notify(const QString& summary, const QString& body, const QString& folder = {});

  private Q_SLOTS:
    // The service's answer to a click on the notification's action.
    void ActionInvoked(uint id, const QString& action);

  private:
    void SendProgress(double fraction, bool visible);

    double shown_ = -1;
    uint32_t notification_ = 0;
    QString folder_;
};
