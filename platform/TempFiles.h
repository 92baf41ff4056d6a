#pragma once
// Temporary files of a job: files with no name at all while they are written where the file
// system allows it, so that a killed job leaves nothing behind; elsewhere files made exclusively
// under names no user file has, marked as the program's own, removed on every way out unless they
// were renamed to their final name, and recognised by their mark when a killed process left them.
//
// The mark names the machine (its host name and the boot it runs in) and the process, so that a
// work folder shared between machines never loses one machine's live file to another's sweep. Where
// the file system keeps no extended attributes (FAT on a USB stick), the mark goes into a small
// registry of the program's temporary files in the user's cache folder instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A file this process writes in a folder before it takes its final name. Where the file system
// can (O_TMPFILE), the file has no name until it is committed; elsewhere it is named
// ".<tag>-<pid>-<random><suffix>" and carries the mark that lets a later sweep tell it from a
// user's file (the extended attribute user.<tag>.temporary, or else an entry in the registry).
// The destructor removes it unless it was committed.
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
    // The name's entry in the registry, made because the file system keeps no mark; empty when
    // there is none.
    std::string registered_;
};

// For tests: false makes every temporary file a named one, as on a file system that cannot make
// unnamed files. True by default.
void UseUnnamedTempFiles(bool use);

// For tests: false stands for a file system that keeps no extended attributes (the mark then goes
// into the registry). True by default.
void UseTempFileMarks(bool use);

// The machine a temporary file was made on: its host name and the kernel's boot id (a process
// number means something only within one boot of one machine).
struct TTempHost {
    std::string name;
    std::string boot; // /proc/sys/kernel/random/boot_id; empty where there is none
    bool operator==(const TTempHost&) const = default;
};
// This machine.
const TTempHost& ThisTempHost();

// One entry of the registry: a temporary file made by process pid on host, by its absolute path.
struct TTempRecord {
    TTempHost host;
    int64_t pid = 0;
    std::string path;
    bool operator==(const TTempRecord&) const = default;
};
// The registry's lines, "<host name>\t<boot id>\t<pid>\t<path>\n": a line that is not exactly
// one entry (a host name of 1-64 visible characters, a boot id of 36 hex digits and dashes or
// none, a process number of 1-9 digits, an absolute path without line breaks of at most 4096
// bytes) is left out.
std::vector<TTempRecord> ParseTempRecords(std::string_view text);
// One entry as a line of the registry; empty when it cannot be one (see ParseTempRecords).
std::string TempRecordLine(const TTempRecord& record);
// The registry's file: <cache folder>/vozodaz/temporaries, the cache folder being $XDG_CACHE_HOME
// when it is an absolute path, else ~/.cache; empty when neither is known.
std::string TempRegistryPath();

// What a sweep of a work folder did and found.
struct TStaleTempFiles {
    // Files removed: temporary files of this machine whose process no longer runs (a job killed
    // without a chance to clean up), by their mark or their entry in the registry, in the folder
    // or wherever the registry names them.
    int removed = 0;
    // Files in the folder named like the program's temporary files of tag that no mark and no
    // entry shows to be this machine's, or another machine's, and whose process does not run here:
    // left by a job that could not mark them, or by an older version. They are never removed; the
    // user is told.
    struct TLeft {
        std::string path;
        uint64_t bytes = 0;
    };
    std::vector<TLeft> left;
};
// Sweeps folder for the temporary files of tag left by killed jobs (see TStaleTempFiles), and the
// registry for its entries of this machine's dead processes. Any other file stays, whatever its
// name: one of a running process, one of another machine, a user's own.
TStaleTempFiles RemoveStaleTempFiles(const std::string& folder, const std::string& tag);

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
