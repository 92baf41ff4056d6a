#pragma once
// A disc image listed as a drive: a .cue sheet with one BIN, a cdrdao .toc, or a Nero .nrg. Cue
// sheets and TOCs are opened through libcdio's own image drivers; a Nero image is read by our
// own strict reader (libcdio's crashes on malformed files) and never reaches libcdio.
//
// The drive is ready while its image opens; its tray is never open, and its description names
// the image file. The image's files are watched at every question (their size, time and inode,
// nothing is opened): a rejected image is remembered with its reason until its files change, a
// changed image is a disc change (one answer "not ready", then the new disc), and a deleted one is
// an empty drive. Streams keep the image they were opened on.
//
// Around libcdio's image drivers it mends what they get wrong: the BIN a cue sheet names, TOC file
// names relative to the TOC's folder, big-endian audio in TOC images (and MOTOROLA BINs), and
// reads past the end of the image data.

#include "cdaudio/CdDrive.h"

#include <memory>
#include <string>
#include <vector>

class ImageCdDrive : public CdDrive {
  public:
    // paranoia: read cue and TOC images through libcdio-paranoia, as a drive is read, instead of
    // directly (a Nero image is always read directly).
    explicit ImageCdDrive(std::string path, bool paranoia = false);
    ~ImageCdDrive() override;

    std::string Description() const override;
    bool IsReady() override;
    bool DoorIsOpen() override { return false; }
    DWORD TrackCount() override;
    DWORD TrackLength(DWORD track) override;
    std::unique_ptr<CdTrackStream> OpenTrack(DWORD track) override;
    CdDriveState StateAtOpen() override;
    // The CD-TEXT of a cue sheet or TOC; a Nero image's is not read.
    CdDiscText DiscText() override;
    CdDriveStatus Status() override;
    std::optional<CdDiscLayout> Layout() override;
    std::vector<std::string> Files() const override;

  private:
    struct Image;

    // Brings the drive's view up to date with the image's files; true while the image is open.
    bool Check();
    // Opens the image anew.
    void Open();
    void OpenCue(Image& image);
    void OpenToc(Image& image);
    void OpenNrg(Image& image);
    // Notes a file the image is made of, with its present fingerprint.
    void Watch(const std::string& file);

    std::string path_;
    bool paranoia_;
    bool checked_ = false;
    // The files the image was last opened from, and what identified their contents then.
    std::vector<std::string> files_;
    std::string fingerprint_;
    // The open image, or why it is not ready.
    std::shared_ptr<Image> image_;
    std::string error_;
};
