#pragma once
// TProcess: the progress dialog of an intro job. It replaces the main window while a job runs:
// the upper group shows the capture of the tracks, the lower one the compression, and Cancel asks
// the job to stop. The cancel flag is the form's modal result: ok (1) from each showing, cancel
// (2) after a click on Cancel. It shows the job's progress as the job's progress view. For a
// series of discs it grows a part below the bars: what the series waits for, and the discs done so
// far, made or failed.

#include "job/ProgressView.h"
#include "platform/Forms.h"

#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
namespace Ui {
class TProcess;
}

class TProcess : public TForm, public TProgressView {
    Q_OBJECT
  public:
    explicit TProcess(QWidget* parent = nullptr);
    ~TProcess() override;

    QGroupBox* GroupBox1;
    QProgressBar* GrabBar;
    QLabel* GrabLabel;
    QGroupBox* GroupBox2;
    QLabel* LameLabel;
    QProgressBar* LameBar;
    QPushButton* CancelButton;
    QGroupBox* SeriesGroup;
    QLabel* SeriesState;
    QListWidget* SeriesList;

    // Sets the flag to cancel; the dialog stays on screen.
    void CancelButtonClick(QObject* Sender);
    // Sets the flag to ok, so every job starts uncancelled.
    void FormShow(QObject* Sender);

    // The job's progress view.
    void SetGrabMax(int max) override;
    void SetGrabPosition(int position) override;
    void SetGrabText(const std::string& text) override;
    void SetLameMax(int max) override;
    void SetLamePosition(int position) override;
    void SetLameText(const std::string& text) override;
    void ProcessMessages() override;
    bool CancelRequested() const override;
    void Warning(const std::string& text) override;

    // Shows or hides the series' part (the dialog grows or shrinks with it); showing empties
    // its list, hiding keeps it.
    void ShowSeries(bool on);
    // The series' state line: what it waits for, or the disc being made (shortened in the middle
    // to fit, whole in its tooltip).
    void SetSeriesState(const std::string& text);
    // A disc of the series: an intro made (text its file, warnings what it left out, in its
    // tooltip) or a disc that failed (text the disc and why).
    void AddSeriesMade(const std::string& text, const std::vector<std::string>& warnings);
    void AddSeriesFailed(const std::string& text);

    // The warnings of the current job, cleared at every showing.
    const std::vector<std::string>& Warnings() const { return warnings_; }

  private:
    std::vector<std::string> warnings_;
    std::unique_ptr<Ui::TProcess> ui_;
};

// The progress dialog, created hidden at start-up.
extern TProcess* Process;
