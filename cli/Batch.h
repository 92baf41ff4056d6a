#pragma once
// vozodaz-cli --batch: an intro of every disc image of a list or a folder, each made by a process
// of its own (this program again, with --image and --name), a few at a time. Processes rather than
// threads: the CD layer, the encoders and the cancel on a signal are built for one job a process,
// a job that crashes or is killed takes no other with it, and a batch is the same thing as the
// same commands run by hand or spread over machines.

#include "cli/CliOptions.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// What a batch records of an intro it made (in <folder>/.vozodaz-batch/<name>.state), so that a
// later batch with the same options skips the disc: the image and its stamp (size and time), the
// job's options, and every file the job made with its stamp, the intro last.
struct TBatchRecord {
    std::string image;
    std::string imageStamp;
    std::string options;
    std::vector<std::pair<std::string, std::string>> files; // path, stamp
};
// A record as a batch wrote it; nullopt for anything else. Any text is safe.
std::optional<TBatchRecord> ReadBatchRecord(const std::string& text);
// The files a job made earlier of the disc image (an absolute path) under name in folder, with
// the options of the command line args, when they are all as it left them (the intro last);
// empty when the intro is to be made. Options that name the disc or its intro, or change nothing
// in the files (--batch, --jobs, --image, --name, --quiet, --skip-made), do not count.
std::vector<std::string> MadeBefore(const std::string& folder, const std::string& name,
                                    const std::string& image, const std::vector<std::string>& args);
// Records the files (the intro last) a job made of image under name with args, for MadeBefore.
// Throws Exception when the record cannot be written.
void RecordMade(const std::string& folder, const std::string& name, const std::string& image,
                const std::vector<std::string>& args, const std::vector<std::string>& files);

// The images of a batch: every .cue, .toc and .nrg file in a folder (any case of the extension),
// in name order; or the lines of a list file (empty lines and lines starting with '#' left out),
// relative paths taken from the list's folder. Throws Exception naming what cannot be read.
std::vector<std::string> BatchImages(const std::string& listOrFolder);

// The intro names of the discs in order: the disc's own name, else its image's name without the
// extension (cleaned as disc titles are); a name taken by a disc before it gets " (2)", " (3)"...
// (compared without regard to case, as some file systems do).
std::vector<std::string> BatchNames(const std::vector<std::string>& discNames,
                                    const std::vector<std::string>& images);

// Runs the batch of options.batch: self is this program, args its command line (from which
// --batch and --jobs are taken out for each disc's job). Returns the exit status.
int RunBatch(const TCliOptions& options, const std::vector<std::string>& args,
             const std::string& self);
