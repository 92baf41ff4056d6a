// The "Дополнительно…" dialog: its values in the settings file, and the dialog reached from the
// main window, OK keeping what was set and Cancel dropping it.
#include "GuiTestSupport.h"
#include "app/ExtrasForm.h"
#include "app/zorudozuzev.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <tuple>

namespace {

using audio::TStartMode;
using ExtrasTest = GuiTest;

// Clicks the main window's button and hands the dialog to act while it is open.
void WithExtrasDialog(const std::function<void(TExtrasForm&)>& act) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TExtrasForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        seen = true;
        act(*form);
    });
    QTest::mouseClick(Main->ExtrasButton, Qt::LeftButton);
    EXPECT_TRUE(seen);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ExtrasTest, SettingsLoadIntoRangeAndDefaultToThePlainIntro) {
    struct Case {
        const char* file;
        bool normalize;
        double target;
        int fadeIn, fadeOut;
        TStartMode mode;
    };
    const Case cases[] = {
        {"", false, -18, 0, 0, TStartMode::Offset},
        {"[Extras]\nNormalize=1\nLoudnessTarget=-23\nFadeIn=50\nFadeOut=1000\nStartMode=auto\n",
         true, -23, 50, 1000, TStartMode::Auto},
        {"[extras]\nLoudnessTarget=3\nFadeIn=-5\nFadeOut=99999\nStartMode=sound\n", false, -5, 0,
         10000, TStartMode::Sound},
        {"[Extras]\nLoudnessTarget=x\nStartMode=Loud\n", false, -18, 0, 0, TStartMode::Offset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteSettings(c.file);
        FirstShow = true;
        Start();
        const TExtras& e = Main->Extras;
        EXPECT_EQ(e.effects.normalize, c.normalize);
        EXPECT_EQ(e.effects.loudnessTarget, c.target);
        EXPECT_EQ(e.effects.fadeInMs, c.fadeIn);
        EXPECT_EQ(e.effects.fadeOutMs, c.fadeOut);
        EXPECT_EQ(e.startMode, c.mode);
        Application->DestroyForms();
    }
    // The file's choices: a tagged MP3 alone, nothing asked online, unless the file says
    // otherwise.
    for (const auto& [file, tags, cue, name, lookup, format] :
         {std::tuple{"", true, false, false, false, TIntroFormat::Mp3},
          std::tuple{"[Extras]\nTags=0\nCueSheet=1\nNameFromDisc=1\nLookUpTitles=1\nFormat=opus\n",
                     false, true, true, true, TIntroFormat::Opus},
          std::tuple{"[Extras]\nFormat=wma\n", true, false, false, false, TIntroFormat::Mp3}}) {
        SCOPED_TRACE(file);
        WriteSettings(file);
        FirstShow = true;
        Start();
        EXPECT_EQ(Main->Extras.tags, tags);
        EXPECT_EQ(Main->Extras.cueSheet, cue);
        EXPECT_EQ(Main->Extras.nameFromDisc, name);
        EXPECT_EQ(Main->Extras.lookUpTitles, lookup);
        EXPECT_EQ(Main->Extras.format, format);
        Application->DestroyForms();
    }
}

TEST_F(ExtrasTest, OkKeepsTheDialogsValuesCancelDropsThemAndClosingSavesThem) {
    const std::string main = "[zorudozuzev]\nDrive=1\nWorkFolder=/музыка\nWorkName=cd-intro\n"
                             "SecBegin=5\nSecLen=20\nUseVBR=0\nQIndex=4\n";
    WriteSettings(main + "[Extras]\nFadeOut=300\nStartMode=sound\n");
    Start();
    WithExtrasDialog([](TExtrasForm& form) {
        EXPECT_FALSE(form.Normalize->isChecked());
        EXPECT_FALSE(form.LoudnessTarget->isEnabled());
        EXPECT_EQ(form.FadeOut->value(), 300);
        EXPECT_EQ(form.StartMode->currentIndex(), 1);
        EXPECT_FALSE(form.AutoNote->text().isEmpty());
        QTest::mouseClick(form.Normalize, Qt::LeftButton);
        EXPECT_TRUE(form.LoudnessTarget->isEnabled());
        form.LoudnessTarget->setValue(-16);
        form.FadeIn->setValue(50);
        form.StartMode->setCurrentIndex(2);
        EXPECT_TRUE(form.Tags->isChecked());
        EXPECT_FALSE(form.CueSheet->isChecked());
        EXPECT_FALSE(form.NameFromDisc->isChecked());
        EXPECT_FALSE(form.LookUpTitles->isChecked());
        EXPECT_NE(form.LookUpTitles->toolTip().indexOf(QStringLiteral("MusicBrainz")), -1);
        QTest::mouseClick(form.CueSheet, Qt::LeftButton);
        QTest::mouseClick(form.LookUpTitles, Qt::LeftButton);
        EXPECT_EQ(form.Format->count(), static_cast<int>(IntroFormats.size()));
        EXPECT_EQ(form.Format->currentIndex(), 0) << "MP3";
        form.Format->setCurrentIndex(3);
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
    });
    EXPECT_TRUE(Main->Extras.effects.normalize);
    EXPECT_EQ(Main->Extras.effects.loudnessTarget, -16);
    EXPECT_EQ(Main->Extras.effects.fadeInMs, 50);
    EXPECT_EQ(Main->Extras.effects.fadeOutMs, 300);
    EXPECT_EQ(Main->Extras.startMode, TStartMode::Auto);
    EXPECT_TRUE(Main->Extras.tags);
    EXPECT_TRUE(Main->Extras.cueSheet);
    EXPECT_TRUE(Main->Extras.lookUpTitles);
    EXPECT_EQ(Main->Extras.format, TIntroFormat::Flac);

    WithExtrasDialog([](TExtrasForm& form) {
        EXPECT_EQ(form.StartMode->currentIndex(), 2);
        form.FadeIn->setValue(0);
        form.StartMode->setCurrentIndex(0);
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(Main->Extras.effects.fadeInMs, 50);
    EXPECT_EQ(Main->Extras.startMode, TStartMode::Auto);

    // The main window's section keeps its seven keys as they were.
    EXPECT_TRUE(Main->close());
    EXPECT_EQ(ReadSettings(), main + "[Extras]\nFadeOut=300\nStartMode=auto\nNormalize=1\n"
                                     "LoudnessTarget=-16\nFadeIn=50\nTags=1\nCueSheet=1\n"
                                     "NameFromDisc=0\nLookUpTitles=1\nFormat=flac\n");
}

} // namespace
