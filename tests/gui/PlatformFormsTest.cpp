// The Qt part of the platform: real message boxes, the line breaks of message texts, the default
// exception handler behind form events and slots, and the message pump.
#include "GuiTestSupport.h"

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/Messages.h"
#include "platform/SysUtils.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>

namespace {

// Answers the next modal message box with the given button, after checking what it shows.
struct TSeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

void AnswerNextBox(TSeenBox& seen, QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [&seen, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        seen.buttons = static_cast<int>(box->standardButtons());
        QTest::mouseClick(box->button(button), Qt::LeftButton);
    });
}

TEST(RealDialogs, MessageBoxShowsTitleIconLinesAndReturnsTheButton) {
    SetDialogHook({});
    TSeenBox seen;
    AnswerNextBox(seen, QMessageBox::No);
    EXPECT_EQ(MessageBox("Рабочая папка не существует!\rПопробовать ее создать?", "SONVEL! intro",
                         MB_YESNO | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(seen.title, "SONVEL! intro");
    EXPECT_EQ(seen.text,
              QString::fromUtf8("Рабочая папка не существует!\nПопробовать ее создать?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, static_cast<int>(QMessageBox::Yes | QMessageBox::No));

    AnswerNextBox(seen, QMessageBox::Yes);
    EXPECT_EQ(MessageBox("?", "SONVEL! intro", MB_YESNO | MB_ICONQUESTION), IDYES);

    // The simple message window: the application's title, no icon, OK only.
    AnswerNextBox(seen, QMessageBox::Ok);
    ShowMessage("SONVEL! intro\rhttps://example.org\rmail@example.org");
    EXPECT_EQ(seen.title, "vozodaz");
    EXPECT_EQ(seen.text, "SONVEL! intro\nhttps://example.org\nmail@example.org");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.buttons, static_cast<int>(QMessageBox::Ok));
}

TEST(RealDialogs, FolderBrowserStartsAtAnExistingFolderAndReturnsTheChoice) {
    SetDialogHook({});
    char pattern[] = "/tmp/vozodaz-browse-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string start = std::string(pattern) + "/start";
    std::filesystem::create_directory(start);

    QString title;
    QStringList preselected;
    const auto answer = [&](bool confirm) {
        QTimer::singleShot(0, [&title, &preselected, confirm] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            preselected = dialog->selectedFiles();
            QDialog* asDialog = dialog; // accept() is public there
            confirm ? asDialog->accept() : asDialog->reject();
        });
    };
    std::string folder = start;
    answer(true);
    EXPECT_TRUE(SelectDirectory("Укажите папку для сохранения результатов", folder));
    EXPECT_EQ(title.toStdString(), "Укажите папку для сохранения результатов");
    EXPECT_EQ(preselected, QStringList{QString::fromStdString(start)});
    EXPECT_EQ(folder, start);

    answer(false);
    folder = start + "/missing";
    EXPECT_FALSE(SelectDirectory("x", folder));
    EXPECT_EQ(folder, start + "/missing");
    std::filesystem::remove_all(pattern);
}

TEST(RealDialogs, CarriageReturnsBecomeLineBreaks) {
    const struct {
        const char* text;
        const char* screen;
    } cases[] = {
        {"one", "one"},           {"a\rb", "a\nb"}, {"a\r\nb", "a\nb"},
        {"a\r\rb\r", "a\n\nb\n"}, {"a\nb", "a\nb"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenText(c.text), c.screen) << c.text;
}

class FormEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetDialogHook([this](TDialogRequest& request) { return dialogs.Answer(request); });
    }
    void TearDown() override { SetDialogHook({}); }
    TDialogRecorder dialogs;
};

// A form of its own: the application's main form is not involved.
class TPlainForm : public TForm {
  public:
    TPlainForm() {
        setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint);
        button = new QPushButton(QStringLiteral("x"), this);
        connect(button, &QPushButton::clicked, this, Guarded([this] {
                    ++clicks;
                    throw Exception("Unable to write to /nowhere/vozodaz.ini");
                }));
    }
    ~TPlainForm() override { DoDestroy(); }
    QPushButton* button;
    int clicks = 0;
};

TEST_F(FormEventsTest, ExceptionsFromHandlersAreShownAndTheProgramGoesOn) {
    TPlainForm form;
    int shows = 0;
    form.OnShow = [&shows](QObject*) {
        ++shows;
        throw std::runtime_error("show failed");
    };
    form.OnClose = [](QObject*, TCloseAction&) { throw Exception("close failed"); };
    form.Show();
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.button, Qt::LeftButton);
    QTest::mouseClick(form.button, Qt::LeftButton);
    EXPECT_EQ(form.clicks, 2);
    // A close whose handler fails does not happen.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());

    ASSERT_EQ(dialogs.requests.size(), 4u);
    EXPECT_EQ(dialogs.Texts(), (std::vector<std::string>{
                                   "show failed", "Unable to write to /nowhere/vozodaz.ini",
                                   "Unable to write to /nowhere/vozodaz.ini", "close failed"}));
    for (const TDialogRequest& request : dialogs.requests) {
        EXPECT_EQ(request.kind, TDialogRequest::TKind::MessageBox);
        EXPECT_EQ(request.caption, "vozodaz");
        EXPECT_EQ(request.flags, MB_OK | MB_ICONERROR);
    }

    // Every later showing runs OnShow again.
    form.Hide();
    form.OnShow = [&shows](QObject*) { ++shows; };
    form.Show();
    EXPECT_EQ(shows, 2);
    form.OnClose = [](QObject*, TCloseAction& action) { action = TCloseAction::caNone; };
    EXPECT_FALSE(form.close());
    form.OnClose = nullptr;
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(Application->Terminated());
}

TEST_F(FormEventsTest, OnDestroyRunsOnceWhileTheFormStillExists) {
    int destroyed = 0;
    {
        TPlainForm form;
        form.OnDestroy = [&destroyed, &form](QObject* sender) {
            EXPECT_EQ(sender, &form);
            EXPECT_NE(form.button, nullptr);
            ++destroyed;
        };
        form.DoDestroy();
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(MessagePump, ProcessMessagesHandsPendingEventsToQt) {
    Application->Initialize();
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    ProcessMessages();
    EXPECT_TRUE(ran);
}

} // namespace
