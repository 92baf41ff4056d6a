#pragma once
// TTracksForm: the "Дорожки…" dialog of the main window. For the disc in a drive it lists a row per
// track (taken or not, number, title, length, the track's structure as a strip, own start, own
// segment length, ▶/■ to listen to the segment the intro will hold), fills the starts of the taken
// tracks with the auto pick ("Авто", with progress and Cancel), or goes back to no plan
// ("Сбросить"). OK stores the plan for that disc (job/DiscPlan.h); it is shown again for the same
// disc and for no other.
//
// The strips (app/TrackStrip.h) show the analysis of the taken tracks, made as soon as the dialog
// opens, one track after another in disc order (a track checked later joins the end): its
// sections, the parts worth taking (a click plays one, a double click takes its start as the
// track's own) and the segment the intro takes.
//
// The dialog reaches the disc through one disc session (job/DiscSession.h): the listening, the
// auto pick and the analysis run on the session's thread and the dialog takes their answers on its
// timers, so that nothing it does waits for the drive.

#include "app/SegmentPlayer.h"
#include "app/TrackStrip.h"
#include "job/DiscSession.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressDialog;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QToolButton;
namespace Ui {
class TTracksForm;
}

// What the intro takes of the disc under plan, in one short line for the main window ("Дорожки: 8
// из 12, свои начала"); empty when the plan changes nothing.
QString TrackPlanLine(const TDiscPlan& plan);

// A start as the dialog shows it, "m:ss" with ".fff" (no trailing zeros) when not on a whole
// second; and a start typed by the user ("ss", "m:ss", either with up to three decimals), nullopt
// when it is none of these.
QString StartText(int64_t frames);
std::optional<int64_t> StartFromText(const QString& text);
// A segment length in seconds as shown ("12", "12.5") and as typed (more than 0, at most 100,
// up to three decimals).
QString LengthText(int64_t frames);
std::optional<int64_t> LengthFromText(const QString& text);

class TTracksForm : public QDialog {
    Q_OBJECT
  public:
    // Columns of the table.
    enum TColumn {
        ColNumber,
        ColTitle,
        ColLength,
        ColStrip,
        ColStart,
        ColFrames,
        ColPlay,
        ColCount
    };

    // The disc in request.drive, with the request's common offset, length, start mode and effects
    // for the segments without their own; with request.lookUpTitles, titles the CD-TEXT lacks are
    // looked up (never waited for). The stored plan of the disc, if any, is shown.
    explicit TTracksForm(const TIntroRequest& request, QWidget* parent = nullptr);
    ~TTracksForm() override;

    // The plan the rows show; whether the disc could be read at all.
    TDiscPlan Plan() const;
    void SetPlan(const TDiscPlan& plan);
    bool HasDisc() const { return session_->HasDisc(); }

    QToolButton* PlayButton(int row) const;
    TTrackStrip* Strip(int row) const;
    TSegmentPlayer* Player() const { return player_; }

    QTableWidget* Table;
    QLabel* Note;
    QPushButton* AutoButton;
    QPushButton* ResetButton;
    QPushButton* OkButton;
    QPushButton* CancelButton;

  protected:
    void done(int result) override;

  private:
    struct TRow {
        bool audio = false;
        int64_t lengthBytes = 0;
        TTrackChoice choice;
        // Where the start mode starts the segment, once the session has worked it out.
        std::optional<int64_t> modeStart;
    };
    // The auto pick's progress, shown while it runs.
    void ShowAutoPick();
    // Stops the auto pick: the starts stay as they were.
    void CancelAutoPick();

    void FillRows();
    void ShowRow(int row);
    QString TitleOf(int row) const;
    void ItemChanged(QTableWidgetItem* item);
    void PlayClick(int row);
    void PlayerFinished(const QString& problem);
    void ShowPlaying();
    void AutoClick();
    void ResetClick();
    void OkClick();
    // Stops playing and disables the rows when the disc is no longer the one listed.
    void WatchDisc();
    void CheckLookup();
    int64_t SegmentBytes(int row) const;
    // Asks the session for the analysis of the taken tracks not yet analysed.
    void AnalyseTaken();
    // Shows the analysis of every row as far as it has come.
    void ShowAnalysis();
    // The strip of a row: its analysis and the segment the intro takes.
    void ShowStrip(int row);
    // A part of a track chosen on its strip: heard, or taken as its own start.
    void PlayPart(int row, int64_t start);
    void TakePart(int row, int64_t start);

    std::unique_ptr<Ui::TTracksForm> ui_;
    std::unique_ptr<TDiscSession> session_;
    std::vector<TRow> rows_;
    bool filling_ = false;
    bool discGone_ = false;
    TSegmentPlayer* player_;
    QTimer* discTimer_;
    QTimer* lookupTimer_;
    QTimer* autoTimer_;
    QTimer* analysisTimer_;
    int64_t offsetFrames_ = 0;
    // The start the row playing was asked to play from (none: the start mode's).
    std::optional<int64_t> askedStart_;
    QProgressDialog* autoProgress_ = nullptr;
};
