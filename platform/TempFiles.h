#pragma once
// Temporary files of a job: made exclusively under names no user file has, removed on every way
// out unless they were renamed to their final name, and recognised later when a killed process
// left them behind.

#include <string>

// A file this process created in a folder, named ".<tag>-<pid>-<random><suffix>" (hidden, and
// never the name of a user's file). The destructor removes it unless it was committed.
class TTempFile {
  public:
    // Creates the empty file exclusively (O_EXCL); an EInOutError says why it cannot be made.
    TTempFile(const std::string& folder, const std::string& tag, const std::string& suffix);
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const std::string& Path() const { return path_; }
    // Renames the file over target (one step on the same file system: a reader of target sees
    // the old file or the new one, never a part). From then on the file is the caller's.
    // EInOutError when the rename fails; the temporary file is then still removed later.
    void CommitTo(const std::string& target);

  private:
    std::string path_;
    bool committed_ = false;
};

// Removes the temporary files of tag in folder whose process no longer runs (a job killed
// without a chance to clean up). Files of running processes and every other file stay.
// Returns how many were removed.
int RemoveStaleTempFiles(const std::string& folder, const std::string& tag);
