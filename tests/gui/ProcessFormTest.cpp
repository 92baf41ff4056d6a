// The progress dialog: its cancel flag, its frame, and the progress view the job writes to.
#include "GuiTestSupport.h"

#include "app/zorudozuzev.h"
#include "job/ProcessForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using ProcessFormTest = GuiTest;

TEST_F(ProcessFormTest, CancelSetsTheFlagAndOnlyTheNextShowingClearsIt) {
    Start();
    EXPECT_EQ(Process->ModalResult(), mrNone);
    Process->Show();
    EXPECT_EQ(Process->ModalResult(), mrOk);
    EXPECT_FALSE(Process->CancelRequested());
    QTest::mouseClick(Process->CancelButton, Qt::LeftButton);
    QTest::mouseClick(Process->CancelButton, Qt::LeftButton);
    EXPECT_EQ(Process->ModalResult(), mrCancel);
    EXPECT_TRUE(Process->CancelRequested());
    EXPECT_TRUE(Process->isVisible());
    // Enter and Esc do nothing special.
    QTest::keyClick(Process, Qt::Key_Escape);
    QTest::keyClick(Process, Qt::Key_Return);
    EXPECT_TRUE(Process->isVisible());

    Process->Hide();
    EXPECT_EQ(Process->ModalResult(), mrCancel);
    Process->Show();
    EXPECT_EQ(Process->ModalResult(), mrOk);
}

TEST_F(ProcessFormTest, TheUserCannotCloseTheDialog) {
    Start();
    Process->Show();
    const Qt::WindowFlags flags = Process->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(Process->close());
    EXPECT_TRUE(Process->isVisible());
    EXPECT_EQ(Process->size(), QSize(309, 171));
    EXPECT_EQ(Process->minimumSize(), Process->maximumSize());
}

TEST_F(ProcessFormTest, ShowsCentredOverTheMainWindow) {
    Start();
    Main->move(40, 30);
    Main->Hide();
    Process->Show();
    EXPECT_EQ(Process->geometry().center(), Main->geometry().center());
}

TEST_F(ProcessFormTest, ProgressViewWritesTheControlsAndPumpsMessages) {
    Start();
    TProgressView& view = *Process;
    EXPECT_EQ(Process->GrabLabel->text(), "-");
    EXPECT_EQ(Process->GrabBar->maximum(), 100);
    view.SetGrabMax(12);
    view.SetGrabPosition(3);
    view.SetGrabText("Захват дорожки 3/12");
    view.SetLameMax(200);
    view.SetLamePosition(150);
    view.SetLameText("75%");
    EXPECT_EQ(Process->GrabBar->maximum(), 12);
    EXPECT_EQ(Process->GrabBar->value(), 3);
    EXPECT_EQ(Process->GrabLabel->text().toStdString(), "Захват дорожки 3/12");
    EXPECT_EQ(Process->LameBar->maximum(), 200);
    EXPECT_EQ(Process->LameBar->value(), 150);
    EXPECT_EQ(Process->LameLabel->text().toStdString(), "75%");

    // A click on Cancel reaches the flag only through the message pump, as during a job.
    Process->Show();
    QTimer::singleShot(0, [] { Process->CancelButton->click(); });
    EXPECT_FALSE(view.CancelRequested());
    view.ProcessMessages();
    EXPECT_TRUE(view.CancelRequested());
}

} // namespace
