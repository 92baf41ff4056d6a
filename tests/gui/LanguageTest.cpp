// The window's language and command line: which locale gives which language, the window's texts
// in English and Russian read back from the widgets (none clipped), the Qt-free layers' texts
// through the translation hook, and disc images named on the command line.
#include "GuiTestSupport.h"

#include "app/CommandLine.h"
#include "app/ExtrasForm.h"
#include "app/Language.h"
#include "app/zorudozuzev.h"
#include "job/ProcessForm.h"
#include "platform/LabeledEdit.h"
#include "platform/Translate.h"
#include "tests/support/RunCommand.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

// Sets or unsets an environment variable for the life of the object.
class TEnvVar {
  public:
    // The old value is saved only if the variable is set; a null value unsets it for the object's
    // life.
    TEnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // Restores the saved value, or unsets the variable if it had none before.
    ~TEnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
    // A copy would restore the variable a second time, so copying is forbidden.
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object; every caller passes a string
    // literal.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(LanguageTest, LocaleGivesTheMessageAndWindowLanguage) {
    // LC_ALL outranks LC_MESSAGES, which outranks LANG, and an empty value counts as unset. For
    // example, {"", "", "uk_UA.UTF-8"} falls through to LANG and gives "uk". No locale, or C,
    // POSIX or C.UTF-8, gives message "" and window "ru"; "ru" gives "ru"; any other language,
    // such as de or uk, gives the window "en".
    const struct {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* message;
        const char* window;
    } cases[] = {
        {nullptr, nullptr, nullptr, "", "ru"},
        {nullptr, nullptr, "C", "", "ru"},
        {nullptr, nullptr, "POSIX", "", "ru"},
        {nullptr, nullptr, "C.UTF-8", "", "ru"},
        {nullptr, nullptr, "ru_RU.UTF-8", "ru", "ru"},
        {nullptr, nullptr, "en_US.UTF-8", "en", "en"},
        {nullptr, nullptr, "de_DE@euro", "de", "en"},
        {nullptr, "ru_UA", "en_GB", "ru", "ru"},
        {"en_US.UTF-8", "ru_RU", "ru_RU", "en", "en"},
        {"", "", "uk_UA.UTF-8", "uk", "en"},
    };
    // The three TEnvVars live for one iteration, so each case sets or unsets all three and
    // restores them before the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + " " +
                     (c.lcMessages ? c.lcMessages : "-") + " " + (c.lang ? c.lang : "-"));
        TEnvVar all("LC_ALL", c.lcAll), messages("LC_MESSAGES", c.lcMessages), lang("LANG", c.lang);
        EXPECT_EQ(MessageLanguage(), c.message);
        EXPECT_EQ(WindowLanguage(MessageLanguage()), c.window);
    }
}

// Puts the window back in Russian with no translator before the base teardown, so later tests do
// not inherit a language.
class WindowLanguageTest : public GuiTest {
  protected:
    void TearDown() override {
        SetWindowLanguage("ru");
        SetTranslator({});
        GuiTest::TearDown();
    }
};

// Every text of the form fits its control.
void ExpectNoClippedText(const QWidget* form) {
    // A wrapping label must fit its height at its current width, even when hidden; a single-line
    // label must fit its width only when it is shown and has text.
    for (const QLabel* label : form->findChildren<QLabel*>()) {
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        } else if (!label->isHidden() && !label->text().isEmpty()) {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << label->objectName().toStdString() << ": " << label->text().toStdString();
        }
    }
    // Hidden buttons are measured but never checked. The +4 leaves a little room beyond the bare
    // text advance.
    for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
        // A push button's size hint has a minimum width; its text is what must fit.
        const int needed = qobject_cast<const QPushButton*>(button)
                               ? button->fontMetrics().horizontalAdvance(button->text()) + 4
                               : button->sizeHint().width();
        if (!button->isHidden()) {
            EXPECT_LE(needed, button->width())
                << button->objectName().toStdString() << ": " << button->text().toStdString();
        }
    }
    // A group box title is checked whether the box is shown or not, with 16 pixels allowed for the
    // frame around the title.
    for (const QGroupBox* box : form->findChildren<QGroupBox*>()) {
        const int title = box->fontMetrics().horizontalAdvance(box->title());
        EXPECT_LE(title + 16, box->width()) << box->objectName().toStdString();
    }
}

TEST_F(WindowLanguageTest, WindowTextsInEnglishAndRussian) {
    const struct {
        const char* language;
        const char* group1;
        const char* start;
        const char* vbr;
        const char* cancel;
        const char* waiting;
        const char* yes;
        const char* image;
    } cases[] = {
        {"en", "Disc information", "START!", "Variable bitrate", "Cancel", "Waiting", "&Yes",
         "Disc image %1"},
        {"ru", "Информация о диске", "СТАРТ!", "Переменный битрейт", "Отмена", "Ожидание", "&Да",
         "Образ диска %1"},
    };
    // Each language builds the forms anew after SetWindowLanguage and destroys them at the end, so
    // every text is created in that language.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        SetWindowLanguage(c.language);
        Create();
        Main->Show();
        // One timer tick is run directly so the status and drive texts are filled in before they
        // are read.
        Main->Timer1Timer(Main);
        EXPECT_EQ(Main->GroupBox1->title().toStdString(), c.group1);
        EXPECT_EQ(Main->StartButton->text().toStdString(), c.start);
        EXPECT_EQ(Main->UseVBR->text().toStdString(), c.vbr);
        EXPECT_EQ(Main->windowTitle().toStdString(), "SONVEL! intro");
        // The progress dialog's first QPushButton is taken as its Cancel button.
        const auto* cancel = Process->findChild<QPushButton*>();
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text().toStdString(), c.cancel);
        // The job's labels come through the hook.
        EXPECT_EQ(Translate("IntroJob", "Ожидание"), c.waiting);
        // And so do the CD layer's drive descriptions and reasons.
        EXPECT_EQ(Translate("ImageCdDrive", "Образ диска %1"), c.image);
        // Qt's standard buttons speak the window's language.
        QDialogButtonBox buttons(QDialogButtonBox::Yes);
        // This box is built here, after the language is set, so the test checks the translation Qt
        // itself supplies.
        EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().toStdString(), c.yes);
        ExpectNoClippedText(Main);
        ExpectNoClippedText(Process);
        // The extras dialog is built on the stack only to measure its texts; it goes out of scope
        // at the end of each case.
        TExtrasForm extras;
        ExpectNoClippedText(&extras);
        Main->Hide();
        Application->DestroyForms();
    }
    // Neither language raised any dialog while the forms were built, shown and ticked.
    EXPECT_EQ(dialogs.requests.size(), 0u);
}

TEST_F(WindowLanguageTest, StatusTextsAreTranslated) {
    SetWindowLanguage("en");
    // A disc image that does not open: the drive cannot be used.
    TEnvVar images("VOZODAZ_DISC_IMAGES", "/nonexistent/disc.cue");
    Create();
    Main->Show();
    // Index 2 is the entry after the fixture's two test drives: the image.
    Main->Drive->setCurrentIndex(2);
    Main->Timer1Timer(Main);
    EXPECT_EQ(Main->Status->text().toStdString(), "Drive unusable");
    ExpectNoClippedText(Main);
    // Choosing the unusable drive shows exactly one message, in English.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].text.rfind("The drive ", 0), 0u) << dialogs.requests[0].text;
    dialogs.requests.clear();
    // Drive A holds the fixture's ready two-track disc.
    Main->Drive->setCurrentIndex(0);
    Main->Timer1Timer(Main);
    EXPECT_EQ(Main->Status->text().toStdString(), "Disc in drive");
    // Both questions are answered IDOK by the recorder's default, since no answers are queued.
    Main->StartButton->click(); // no work folder: the question whether to choose one
    Main->WorkFolder->setText(QStringLiteral("/nonexistent/folder"));
    Main->StartButton->click(); // a missing one: the question whether to create it
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].text, "No work folder is chosen.\rChoose one now?");
    EXPECT_EQ(dialogs.requests[1].text, "The work folder does not exist!\rTry to create it?");
    Main->Hide();
    Application->DestroyForms();
}

// Relative image paths are resolved against the current folder; absolute ones are kept, and the
// extension matches in any letter case (b.CUE).
TEST(WindowCommandLineTest, DiscImagesJoinTheDriveList) {
    TEnvVar images("VOZODAZ_DISC_IMAGES", "/discs/a.cue");
    const QStringList named =
        ParseWindowCommandLine({QStringLiteral("vozodaz"), QStringLiteral("b.CUE"),
                                QStringLiteral("/discs/c.toc"), QStringLiteral("d.nrg")});
    const QString cwd = QString::fromStdString(std::filesystem::current_path().string());
    EXPECT_EQ(named, (QStringList{cwd + "/b.CUE", "/discs/c.toc", cwd + "/d.nrg"}));
    // The named images are appended to the list already in the variable, joined by ':', which is
    // why a ':' inside an image path is refused.
    AddDiscImages(named);
    EXPECT_EQ(std::string(std::getenv("VOZODAZ_DISC_IMAGES")),
              "/discs/a.cue:" + (cwd + "/b.CUE:/discs/c.toc:" + cwd + "/d.nrg").toStdString());
}

// Each case runs the real window program as a child process.
TEST(WindowCommandLineTest, HelpVersionAndRefusals) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--version"}, 0, "vozodaz " VOZODAZ_VERSION, ""},
        {{"--help"}, 0, "[images...]", ""},
        {{"-style", "fusion", "--version"}, 0, "vozodaz " VOZODAZ_VERSION, ""},
        {{"song.mp3"}, 2, "", "vozodaz: song.mp3: not a disc image (.cue, .toc, .nrg)\n"},
        {{"a:b.cue"}, 2, "", "vozodaz: a:b.cue: the path of an image cannot contain ':'\n"},
        {{"--no-such-option"}, 2, "", "vozodaz: Unknown option 'no-such-option'.\n"},
        {{"x.cue", "--bogus"}, 2, "", "vozodaz: Unknown option 'bogus'.\n"},
    };
    // No display at all: what the command line answers needs none.
    TEnvVar lang("LANG", "en_US.UTF-8"), all("LC_ALL", nullptr), display("DISPLAY", nullptr),
        wayland("WAYLAND_DISPLAY", nullptr), platform("QT_QPA_PLATFORM", nullptr);
    // The last argument names the case: "--version" is the case name for both version runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const TCommandResult result = RunCommand(VOZODAZ_WINDOW_PROGRAM, c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        // An empty expected text is found in any output, so those cases only check the exit status
        // and stderr.
        EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
        // Success writes nothing to stderr. A refusal exits with status 2, writes nothing to
        // stdout, and sends the reason and then a help hint to stderr.
        if (c.status == 0) {
            EXPECT_EQ(result.err, "");
        } else {
            // The reason, then one line saying where help is.
            EXPECT_EQ(result.err, std::string(c.err) + "Try 'vozodaz --help'.\n");
            EXPECT_EQ(result.out, "");
        }
    }
}

} // namespace
