#pragma once
// TExtrasForm: the "Дополнительно…" dialog of the main window. It shows a TExtras in its
// controls and gives back what the user set; the main window keeps the values and saves them
// with its settings.

#include "app/Extras.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace Ui {
class TExtrasForm;
}

class TExtrasForm : public QDialog {
    Q_OBJECT
  public:
    explicit TExtrasForm(QWidget* parent = nullptr);
    ~TExtrasForm() override;

    void SetExtras(const TExtras& extras);
    TExtras Extras() const;

    QCheckBox* Normalize;
    QSpinBox* LoudnessTarget;
    // The targets by where the intro goes (LoudnessPresets), after "Своя громкость"; it follows
    // the target, and choosing one sets it.
    QComboBox* LoudnessPreset;
    QSpinBox* FadeIn;
    QSpinBox* FadeOut;
    QSpinBox* Crossfade;
    QSpinBox* Total; // the intro's total length in seconds; 0: none
    QComboBox* StartMode;
    QLabel* AutoNote;
    QComboBox* Format; // IntroFormats, in their order
    QCheckBox* Tags;
    QCheckBox* CueSheet;
    QCheckBox* NameFromDisc;
    QCheckBox* LookUpTitles;
    // The cover: none, the release's from the internet (with the lookup), or a file.
    QComboBox* CoverSource;
    QLineEdit* CoverFile;
    QPushButton* CoverBrowse;
    // What is made beside the intro to share it.
    QComboBox* Video; // VideoShapes, in their order
    QCheckBox* Previews;
    QCheckBox* Page;
    // START runs a series of discs through the drive, each named after itself.
    QCheckBox* Series;
    QPushButton* OkButton;
    QPushButton* CancelButton;

  private:
    void NormalizeClick();
    void LoudnessTargetChange();
    void LoudnessPresetChange();
    void CoverSourceChange();
    void CoverBrowseClick();

    std::unique_ptr<Ui::TExtrasForm> ui_;
};
