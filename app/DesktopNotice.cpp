#include "app/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* NotificationsService = "org.freedesktop.Notifications";
constexpr const char* NotificationsPath = "/org/freedesktop/Notifications";
// How long a call to the notification service may take before it is given up.
constexpr int NotifyTimeoutMs = 1000;

} // namespace

TDesktopNotice::TDesktopNotice(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(NotificationsService, NotificationsPath, NotificationsService, "ActionInvoked",
                    this, SLOT(ActionInvoked(uint, QString)));
}

void TDesktopNotice::Progress(double fraction) {
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (shown_ >= 0 && std::abs(fraction - shown_) < 0.01)
        return;
    shown_ = fraction;
    SendProgress(fraction, true);
}

void TDesktopNotice::Hide() {
    if (shown_ < 0)
        return;
    shown_ = -1;
    SendProgress(0, false);
}

void TDesktopNotice::SendProgress(double fraction, bool visible) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal("/com/canonical/unity/launcherentry/vozodaz",
                                                     "com.canonical.Unity.LauncherEntry", "Update");
    QVariantMap properties;
    properties["progress"] = fraction;
    properties["progress-visible"] = visible;
    signal << QString(DesktopEntry) << properties;
    bus.send(signal);
}

uint32_t TDesktopNotice::Notify(const QString& summary, const QString& body,
                                const QString& folder) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(NotificationsService, NotificationsPath,
                                                       NotificationsService, "Notify");
    QStringList actions;
    if (!folder.isEmpty())
        actions << "default" << tr("Открыть папку");
    QVariantMap hints;
    hints["desktop-entry"] = QString("org.example.vozodaz");
    call << QString("vozodaz") << uint32_t{0} << QString("vozodaz") << summary << body << actions
         << hints << int32_t{-1};
    const QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, NotifyTimeoutMs);
    if (!reply.isValid())
        return 0;
    notification_ = reply.value();
    folder_ = folder;
    return notification_;
}

void TDesktopNotice::ActionInvoked(uint id, const QString& action) {
    if (id != notification_ || notification_ == 0 || folder_.isEmpty() || action != "default")
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder_));
}
