// The GUI tests run the real widgets inside one QApplication (offscreen under ctest).
#include "platform/Application.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // The window's jobs end unseen here: their notifications and taskbar progress go to a session
    // bus that is not there (as on a desktop without one), never to the developer's desktop.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vozodaz-gui-tests", 1);
    QApplication application(argc, argv);
    Application->Initialize();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
