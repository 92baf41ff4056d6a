#pragma once
// A CD drive of this machine. Status comes from a cheap non-blocking query on a handle opened
// with O_NONBLOCK and closed at once, so the tray is never locked and the disc is not touched;
// while a disc stays in, that query is one request (the kernel's media-changed flag, every fourth
// time the status). The TOC and CD-TEXT are read through libcdio once per disc and read again
// only after a media change (a tray opened, a disc swapped even for one with the same TOC, the
// device gone); audio is read through libcdio-paranoia.

#include "cdaudio/drive/CdDrive.h"
#include "cdaudio/drive/CdToc.h"
#include "cdaudio/drive/ParanoiaTrackStream.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class RealCdDrive : public CdDrive {
  public:
    // The machine's CD drives as the kernel lists them (KernelCdNodes), each once however many
    // names lead to it, ordered by device node. No device is opened or asked anything: a drive
    // that hangs holds up nobody's start, and one the user may not open is listed all the same,
    // so that the user learns why it gives no disc.
    static std::vector<std::unique_ptr<RealCdDrive>> Enumerate();
    // The device nodes in devFolder of the kernel's CD drives: the SCSI CD devices (sr0, sr1...)
    // listed in sysBlock (/sys/class/block) and the drives named on the "drive name:" line of
    // cdromInfo (/proc/sys/dev/cdrom/info, the kernel's CD-ROM layer: also drives of other
    // drivers, such as an old IDE hdc). Read from those files alone, whether or not the nodes can
    // be opened; each node once, ordered by number.
    static std::vector<std::string> KernelCdNodes(const std::string& sysBlock,
                                                  const std::string& cdromInfo,
                                                  const std::string& devFolder);

    explicit RealCdDrive(std::string device);
    ~RealCdDrive() override;

    // "vendor model revision (device)", from sysfs; the device node alone when that is missing.
    std::string Description() const override;
    bool IsReady() override;
    bool DoorIsOpen() override;
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;
    std::string OpenFailure() override { return openFailure_; }
    // Read once per disc, when first asked.
    CdDiscText DiscText() override;
    // Tells apart no permission, a vanished device node, an open tray, an empty drive, a disc
    // going in and a disc without audio.
    CdDriveStatus Status() override;
    bool Eject() override;
    std::optional<CdDiscLayout> Layout() override;
    // One status request while the disc stays in; the TOC and CD-TEXT only after a change.
    CdDriveSurvey Survey() override;

  private:
    // Asks the drive for its state; forgets the TOC when there is no disc or it changed. Once a
    // disc was seen ready, only whether the medium changed is asked.
    CdDriveStatus Query();
    // The TOC of the disc in the drive, read when not known; null without a readable disc.
    const CdToc* Toc();
    // The TOC, read when not known, without asking the drive's state first.
    const CdToc* LoadToc();
    // The CD-TEXT of the disc of toc_, read when not known.
    CdDiscText LoadText();
    // Status() of a disc that Query() found ready.
    CdDriveStatus ReadyStatus();
    // Forgets what was read of the disc: its TOC, CD-TEXT and the source its tracks are read from.
    void ForgetDisc();

    std::string device_;
    std::string description_;
    // The last query saw a disc ready and cleared the kernel's media-changed flag.
    bool discSeen_ = false;
    // Queries answered while discSeen_, to ask the status itself every few of them.
    unsigned quickQueries_ = 0;
    std::optional<CdToc> toc_;
    // The CD-TEXT of the disc of toc_, once read.
    std::optional<CdDiscText> text_;
    // What the tracks of the disc of toc_ are read from: opened once for the tracks of a job
    // (opening reads the drive), let go of when no track has been read for a while, so that the
    // drive is not held open while idle (the kernel refuses to eject a drive that another
    // program holds open).
    std::shared_ptr<ParanoiaTrackStream::Source> source_;
    // Why the last OpenTrack failed.
    std::string openFailure_;
};
