// The "Дополнительно…" dialog: its values in the settings file, and the dialog reached from the
// main window, OK keeping what was set and Cancel dropping it.
#include "GuiTestSupport.h"
#include "app/ExtrasForm.h"
#include "app/zorudozuzev.h"
#include "platform/LabeledEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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
    // Records that the queued callback ran, which means a modal dialog was reached; it is checked
    // once the click returns.
    bool seen = false;
    // The zero-delay timer fires from the event loop that runs while the dialog is modal, so act
    // works on the open dialog after the click has shown it.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TExtrasForm*>(QApplication::activeModalWidget());
        // A failed ASSERT here leaves only the lambda, not the test, so seen stays false and the
        // EXPECT_TRUE after the click reports it.
        ASSERT_NE(form, nullptr);
        seen = true;
        act(*form);
    });
    QTest::mouseClick(Main->ExtrasButton, Qt::LeftButton);
    EXPECT_TRUE(seen);
    // Requires act to have closed the dialog with OK or Cancel before the click returned.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Each case writes a settings file, starts the forms anew so they read it, checks what was loaded,
// then destroys the forms so that the next case reads its own file.
TEST_F(ExtrasTest, SettingsLoadIntoRangeAndDefaultToThePlainIntro) {
    struct Case {
        const char* file;
        bool normalize;
        double target;
        int fadeIn, fadeOut;
        TStartMode mode;
        // Zero defaults let the first row leave out the crossfade and the total.
        int crossfade = 0;
        int total = 0; // seconds; 0: none, and the main window's length field applies
    };
    // Under a lower-case section name, the third row has out-of-range values clamped: 3 to -5, -5
    // to 0, 99999 and 10001 to 10000, and 6001 to 6000. The fourth row's unreadable target,
    // unknown mode and negative values come back as the first row's defaults, and the fifth row's
    // empty Total gives 0.
    const Case cases[] = {
        {"", false, -18, 0, 0, TStartMode::Offset},
        {"[Extras]\nNormalize=1\nLoudnessTarget=-23\nFadeIn=50\nFadeOut=1000\nStartMode=auto\n"
         "Crossfade=1500\nTotal=40\n",
         true, -23, 50, 1000, TStartMode::Auto, 1500, 40},
        {"[extras]\nLoudnessTarget=3\nFadeIn=-5\nFadeOut=99999\nStartMode=sound\n"
         "Crossfade=10001\nTotal=6001\n",
         false, -5, 0, 10000, TStartMode::Sound, 10000, 6000},
        {"[Extras]\nLoudnessTarget=x\nStartMode=Loud\nCrossfade=-1\nTotal=-3\n", false, -18, 0, 0,
         TStartMode::Offset},
        {"[Extras]\nStartMode=chorus\nTotal=\n", false, -18, 0, 0, TStartMode::Chorus},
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
        EXPECT_EQ(e.crossfadeMs, c.crossfade);
        EXPECT_EQ(e.totalSeconds, c.total);
        // The length field is usable only when no total is set.
        EXPECT_EQ(Main->SecLen->isEnabled(), c.total == 0);
        // With a total, the tooltip names it in seconds, for example "40 с" for the second row or
        // "6000 с" for the clamped third. With none, it must not contain "0 с".
        EXPECT_EQ(Main->SecLen->toolTip().contains(QString::number(c.total) + " с"), c.total != 0)
            << Main->SecLen->toolTip().toStdString();
        // Without this, the next Start would not build a new main window from the next file.
        Application->DestroyForms();
    }
    // The file's choices: a tagged MP3 alone of one disc, nothing asked online, unless the file
    // says otherwise.
    for (const auto& [file, tags, cue, name, lookup, format, series] :
         {std::tuple{"", true, false, false, false, TIntroFormat::Mp3, false},
          std::tuple{"[Extras]\nTags=0\nCueSheet=1\nNameFromDisc=1\nLookUpTitles=1\nFormat=opus\n"
                     "Series=1\n",
                     false, true, true, true, TIntroFormat::Opus, true},
          std::tuple{"[Extras]\nFormat=wma\nSeries=x\n", true, false, false, false,
                     TIntroFormat::Mp3, false}}) {
        // In the third row, the unknown format wma comes back as MP3 and the unreadable Series as
        // off.
        SCOPED_TRACE(file);
        WriteSettings(file);
        FirstShow = true;
        Start();
        EXPECT_EQ(Main->Extras.tags, tags);
        EXPECT_EQ(Main->Extras.cueSheet, cue);
        EXPECT_EQ(Main->Extras.nameFromDisc, name);
        EXPECT_EQ(Main->Extras.lookUpTitles, lookup);
        EXPECT_EQ(Main->Extras.format, format);
        EXPECT_EQ(Main->Extras.series, series);
        // While a series is on, the work name field is disabled.
        EXPECT_EQ(Main->WorkName->isEnabled(), !series) << "a series names its intros";
        Application->DestroyForms();
    }
    // The cover: none unless the file names a source the dialog knows.
    for (const auto& [file, source, path] :
         {std::tuple{"", TCoverSource::None, ""},
          std::tuple{"[Extras]\nCover=internet\n", TCoverSource::Internet, ""},
          std::tuple{"[Extras]\nCover=file\nCoverFile=/обложки/a.png\n", TCoverSource::File,
                     "/обложки/a.png"},
          std::tuple{"[Extras]\nCover=Internet\nCoverFile=b.jpg\n", TCoverSource::None, "b.jpg"}}) {
        // Cover=Internet with a capital letter is not a known source, so the cover is None, yet
        // CoverFile is still read as b.jpg. The path is loaded apart from the source.
        SCOPED_TRACE(file);
        WriteSettings(file);
        FirstShow = true;
        Start();
        EXPECT_EQ(Main->Extras.cover, source);
        EXPECT_EQ(Main->Extras.coverFile, path);
        Application->DestroyForms();
    }
}

// The cover's list says that the internet needs the lookup; the file's field and chooser work
// only for a file, and what was chosen is kept.
TEST_F(ExtrasTest, TheCoverComesFromNowhereTheInternetOrAChosenFile) {
    // No settings file is written first, so the cover starts at index 0 with its field and chooser
    // disabled.
    Start();
    // Seeds the answer that the test dialogs give to the Browse click's file request.
    dialogs.folders = {"/картинки/front.png"};
    WithExtrasDialog([](TExtrasForm& form) {
        // The three sources in order: none, internet and file; index 1's text mentions the title
        // lookup.
        ASSERT_EQ(form.CoverSource->count(), 3);
        EXPECT_EQ(form.CoverSource->currentIndex(), 0);
        EXPECT_NE(form.CoverSource->itemText(1).indexOf(QStringLiteral("поиск названий")), -1);
        EXPECT_FALSE(form.CoverFile->isEnabled());
        EXPECT_FALSE(form.CoverBrowse->isEnabled());
        // Choosing index 2, the file, enables the path field.
        form.CoverSource->setCurrentIndex(2);
        EXPECT_TRUE(form.CoverFile->isEnabled());
        QTest::mouseClick(form.CoverBrowse, Qt::LeftButton);
        EXPECT_EQ(form.CoverFile->text(), QStringLiteral("/картинки/front.png"));
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
    });
    // The Browse click must have made exactly one request, a file selection whose filter covers
    // PNG images.
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, TDialogRequest::TKind::SelectFile);
    EXPECT_NE(dialogs.requests[0].filter.find("*.png"), std::string::npos);
    EXPECT_EQ(Main->Extras.cover, TCoverSource::File);
    EXPECT_EQ(Main->Extras.coverFile, "/картинки/front.png");
    // Closing the main window writes the settings, with CoverFile right after Cover.
    EXPECT_TRUE(Main->close());
    EXPECT_NE(ReadSettings().find("Cover=file\nCoverFile=/картинки/front.png\n"),
              std::string::npos);
}

TEST_F(ExtrasTest, OkKeepsTheDialogsValuesCancelDropsThemAndClosingSavesThem) {
    // The main window's section with its seven keys, which must come back unchanged after saving.
    const std::string main = "[zorudozuzev]\nDrive=1\nWorkFolder=/музыка\nWorkName=cd-intro\n"
                             "SecBegin=5\nSecLen=20\nUseVBR=0\nQIndex=4\n";
    // Only FadeOut and StartMode are given, so every other Extras value starts at its default.
    WriteSettings(main + "[Extras]\nFadeOut=300\nStartMode=sound\n");
    Start();
    WithExtrasDialog([](TExtrasForm& form) {
        EXPECT_FALSE(form.Normalize->isChecked());
        EXPECT_FALSE(form.LoudnessTarget->isEnabled());
        EXPECT_EQ(form.FadeOut->value(), 300);
        // StartMode=sound loads as index 1; index 2 saves as auto, as checked after OK.
        EXPECT_EQ(form.StartMode->currentIndex(), 1);
        ASSERT_EQ(form.StartMode->count(), 4);
        EXPECT_EQ(form.StartMode->itemText(3), QStringLiteral("Припев"));
        EXPECT_FALSE(form.AutoNote->text().isEmpty());
        // Turning normalizing on enables the loudness target.
        QTest::mouseClick(form.Normalize, Qt::LeftButton);
        EXPECT_TRUE(form.LoudnessTarget->isEnabled());
        // The preset list has four entries, and index 1 sets -14.
        EXPECT_EQ(form.LoudnessPreset->currentIndex(), 0) << "-18: none of the named targets";
        ASSERT_EQ(form.LoudnessPreset->count(), 4);
        EXPECT_EQ(form.LoudnessPreset->itemText(1), QStringLiteral("Стриминг (-14 LUFS)"));
        form.LoudnessPreset->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would; the preset then sets the target to -14.
        emit form.LoudnessPreset->activated(1);
        EXPECT_EQ(form.LoudnessTarget->value(), -14);
        // The preset follows the target too: -16 selects index 2.
        form.LoudnessTarget->setValue(-16);
        EXPECT_EQ(form.LoudnessPreset->currentIndex(), 2) << "podcasts";
        form.FadeIn->setValue(50);
        EXPECT_EQ(form.Crossfade->value(), 0);
        form.Crossfade->setValue(2000);
        EXPECT_EQ(form.Total->value(), 0);
        // At 0 the total shows a word instead of a number.
        EXPECT_EQ(form.Total->text(), QStringLiteral("нет"));
        form.Total->setValue(40);
        form.StartMode->setCurrentIndex(2);
        EXPECT_TRUE(form.Tags->isChecked());
        EXPECT_FALSE(form.CueSheet->isChecked());
        EXPECT_FALSE(form.NameFromDisc->isChecked());
        EXPECT_FALSE(form.LookUpTitles->isChecked());
        EXPECT_NE(form.LookUpTitles->toolTip().indexOf(QStringLiteral("MusicBrainz")), -1);
        QTest::mouseClick(form.CueSheet, Qt::LeftButton);
        QTest::mouseClick(form.LookUpTitles, Qt::LeftButton);
        // One format entry per IntroFormats item; index 3 is saved as FLAC.
        EXPECT_EQ(form.Format->count(), static_cast<int>(IntroFormats.size()));
        EXPECT_EQ(form.Format->currentIndex(), 0) << "MP3";
        form.Format->setCurrentIndex(3);
        ASSERT_EQ(form.Video->count(), 4);
        EXPECT_EQ(form.Video->currentIndex(), 0) << "no video";
        EXPECT_EQ(form.Video->itemText(3), QStringLiteral("вертикальное"));
        // Index 2 is saved as the square shape.
        form.Video->setCurrentIndex(2);
        QTest::mouseClick(form.Previews, Qt::LeftButton);
        // Clicked near the left edge at (10, 8) instead of at the widget's centre.
        QTest::mouseClick(form.Page, Qt::LeftButton, {}, QPoint(10, 8));
        EXPECT_FALSE(form.Series->isChecked());
        EXPECT_NE(form.Series->toolTip().indexOf(QStringLiteral("имя файла из главного окна")), -1)
            << form.Series->toolTip().toStdString();
        QTest::mouseClick(form.Series, Qt::LeftButton, {}, QPoint(10, 8));
        QTest::mouseClick(form.OkButton, Qt::LeftButton);
    });
    // Fade-out keeps the file's 300 ms, since it was never touched.
    EXPECT_TRUE(Main->Extras.effects.normalize);
    EXPECT_EQ(Main->Extras.effects.loudnessTarget, -16);
    EXPECT_EQ(Main->Extras.effects.fadeInMs, 50);
    EXPECT_EQ(Main->Extras.effects.fadeOutMs, 300);
    EXPECT_EQ(Main->Extras.crossfadeMs, 2000);
    EXPECT_EQ(Main->Extras.totalSeconds, 40);
    // A total of 40 seconds takes the length field out of use.
    EXPECT_FALSE(Main->SecLen->isEnabled()) << "the total rules the length";
    EXPECT_EQ(Main->Extras.startMode, TStartMode::Auto);
    EXPECT_TRUE(Main->Extras.tags);
    EXPECT_TRUE(Main->Extras.cueSheet);
    EXPECT_TRUE(Main->Extras.lookUpTitles);
    EXPECT_EQ(Main->Extras.format, TIntroFormat::Flac);
    EXPECT_EQ(Main->Extras.video, TVideoShape::Square);
    EXPECT_TRUE(Main->Extras.previews);
    EXPECT_TRUE(Main->Extras.page);
    EXPECT_TRUE(Main->Extras.series);
    EXPECT_FALSE(Main->WorkName->isEnabled());
    EXPECT_NE(Main->WorkName->toolTip().indexOf(QStringLiteral("серия дисков")), -1)
        << Main->WorkName->toolTip().toStdString();

    // The second dialog opens with what the first OK kept, for example start mode index 2 and a
    // crossfade of 2000.
    WithExtrasDialog([](TExtrasForm& form) {
        EXPECT_EQ(form.StartMode->currentIndex(), 2);
        EXPECT_EQ(form.Crossfade->value(), 2000);
        form.FadeIn->setValue(0);
        form.Crossfade->setValue(0);
        form.Total->setValue(0);
        form.StartMode->setCurrentIndex(0);
        EXPECT_TRUE(form.Series->isChecked());
        form.Series->setChecked(false);
        // Cancel must drop every change made above.
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(Main->Extras.effects.fadeInMs, 50);
    EXPECT_EQ(Main->Extras.crossfadeMs, 2000);
    EXPECT_EQ(Main->Extras.totalSeconds, 40);
    EXPECT_EQ(Main->Extras.startMode, TStartMode::Auto);
    EXPECT_TRUE(Main->Extras.series);

    // The main window's section keeps its seven keys as they were.
    EXPECT_TRUE(Main->close());
    // The main section comes back as it was. FadeOut and StartMode stay in their places, with
    // StartMode now auto, and the remaining keys follow in a fixed order. Cover is none with an
    // empty CoverFile, since no source was chosen.
    EXPECT_EQ(ReadSettings(),
              main + "[Extras]\nFadeOut=300\nStartMode=auto\nNormalize=1\n"
                     "LoudnessTarget=-16\nFadeIn=50\nCrossfade=2000\nTotal=40\n"
                     "Tags=1\nCueSheet=1\nNameFromDisc=0\nLookUpTitles=1\nCover="
                     "none\nCoverFile=\nFormat=flac\nVideo=square\nPreviews=1\nPage=1\nSeries=1\n");
}

} // namespace
