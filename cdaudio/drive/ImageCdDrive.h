#pragma once
// A disc image listed as a drive: a .cue sheet with one BIN, a cdrdao .toc, or a Nero .nrg. Each
// is read by our own strict reader (DiscSheet, NrgImage) and its audio straight from its data
// file; libcdio's image parsers never see a file of the user's (they crash on malformed files
// and leak on the ones they refuse). Reads through paranoia go through libcdio's cue driver,
// opened on a cue sheet we write from what our reader accepted.
//
// The drive is ready while its image opens; its tray is never open, and its description names
// the image file. The image's files are watched at every question (their size, time and inode,
// nothing is opened): a rejected image is remembered with its reason until its files change, a
// changed image is a disc change (one answer "not ready", then the new disc), and a deleted one is
// an empty drive. Streams keep the image they were opened on.
//
// A data file is named relative to its sheet's folder; audio in a TOC's data file (and a
// MOTOROLA BIN) is big-endian; no track reads past the end of the data. A data file that is not
// a regular file (a folder, a pipe, a device) is refused as such and never opened.

#include "cdaudio/drive/CdDrive.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DiscSheet;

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
    void OpenSheet(Image& image, bool toc);
    void OpenThroughLibcdio(Image& image, const DiscSheet& sheet, const std::string& data);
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
