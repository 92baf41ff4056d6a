#pragma once
// Temporary files of a job: files with no name at all while they are written where the file
// system allows it, so that a killed job leaves nothing behind; elsewhere files made exclusively
// under names no user file has, marked as the program's own, removed on every way out unless they
// were renamed to their final name, and recognised by their mark when a killed process left them.

#include <cstddef>
#include <string>

// A file this process writes in a folder before it takes its final name. Where the file system
// can (O_TMPFILE), the file has no name until it is committed; elsewhere it is named
// ".<tag>-<pid>-<random><suffix>" and carries the mark that lets a later sweep tell it from a
// user's file. The destructor removes it unless it was committed.
class TTempFile {
  public:
    // Creates the empty file; an EInOutError says why it cannot be made.
    TTempFile(const std::string& folder, const std::string& tag, const std::string& suffix);
    ~TTempFile();
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    // Where writers open the file (for reading and writing, truncating it too): this very file,
    // named or not, as long as the object lives. It is not a name to show a user.
    const std::string& Path() const { return path_; }
    // Flushes what was written to the disk (fsync); EInOutError when the disk refuses.
    void Sync();
    // Gives an unnamed file its temporary name in the folder (a named one keeps its own), so
    // that committing it is one rename. EInOutError when no name can be made.
    void Link();
    // Renames the file over target (one step on the same file system: a reader of target sees
    // the old file or the new one, never a part). From then on the file is the caller's.
    // EInOutError when the rename fails; the temporary file is then still removed later.
    void CommitTo(const std::string& target);

  private:
    std::string folder_;
    std::string tag_;
    std::string suffix_;
    std::string path_;
    std::string name_; // the file's path in the folder; empty while it has none
    int fd_ = -1;
    bool committed_ = false;
};

// For tests: false makes every temporary file a named one, as on a file system that cannot make
// unnamed files. True by default.
void UseUnnamedTempFiles(bool use);

// Removes the temporary files of tag in folder that carry the program's mark and whose process
// no longer runs (a job killed without a chance to clean up). Any other file stays, whatever its
// name. Returns how many were removed.
int RemoveStaleTempFiles(const std::string& folder, const std::string& tag);

// Whether both paths name one existing file (the same device and inode), however they are
// spelled: through links, relative parts or another mount of the folder.
bool IsSameFile(const std::string& a, const std::string& b);

// Whether anything at all has that name: a file, a folder, a link (even one that leads nowhere).
bool NameTaken(const std::string& path);
// Whether path is a regular file itself, not a link to one.
bool IsPlainFile(const std::string& path);

// The longest file name, in bytes, that folder's file system takes; 0 when it cannot be asked.
size_t MaxFileNameLength(const std::string& folder);

// Makes a write past the process's file size limit (ulimit -f) fail with EFBIG ("File too
// large"), like any other write error, instead of ending the process with SIGXFSZ. Both programs
// call it before any work.
void TakeFileSizeLimitAsWriteError();
