#pragma once
// TTracksForm: the "Дорожки…" dialog of the main window. For the disc in a drive it lists a row per
// track (taken or not, number, title, length, own start, own segment length, ▶/■ to listen to the
// segment), fills the starts of the taken tracks with the auto pick ("Авто", with progress and
// Cancel), or goes back to no plan ("Сбросить"). OK stores the plan for that disc (job/DiscPlan.h);
// it is shown again for the same disc and for no other.

#include "app/SegmentPlayer.h"
#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdText.h"
#include "job/DiscPlan.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QToolButton;
class TTitleLookup;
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
    enum TColumn { ColNumber, ColTitle, ColLength, ColStart, ColFrames, ColPlay, ColCount };

    // The disc in drive, with the main window's common offset and length (seconds) for the
    // segments without their own; lookUp: titles the CD-TEXT lacks are looked up (never waited
    // for). The stored plan of the disc, if any, is shown.
    TTracksForm(DWORD drive, int64_t offsetSeconds, int64_t lengthSeconds, bool lookUp,
                QWidget* parent = nullptr);
    ~TTracksForm() override;

    // The plan the rows show; whether the disc could be read at all.
    TDiscPlan Plan() const;
    void SetPlan(const TDiscPlan& plan);
    bool HasDisc() const { return layout_.has_value(); }
    const std::optional<CdDiscLayout>& Layout() const { return layout_; }

    QToolButton* PlayButton(int row) const;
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
    };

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

    std::unique_ptr<Ui::TTracksForm> ui_;
    DWORD drive_;
    int64_t offsetBytes_;
    int64_t lengthBytes_;
    std::optional<CdDiscLayout> layout_;
    CdDiscText text_;
    std::vector<TRow> rows_;
    bool filling_ = false;
    bool discGone_ = false;
    TSegmentPlayer* player_;
    QTimer* discTimer_;
    QTimer* lookupTimer_;
    std::unique_ptr<TTitleLookup> lookup_;
};
