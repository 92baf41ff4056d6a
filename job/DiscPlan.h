#pragma once
// A disc's own track plan, as the window keeps it: for every track of the disc whether it gives a
// segment, and its own start and length when the user set them. A plan belongs to one disc: it is
// stored under a key of the disc's table of contents in the user's data folder
// ($XDG_DATA_HOME/vozodaz, by default ~/.local/share/vozodaz) and read back only for a disc with
// the very same table of contents. A plan file is outside input: one that is not exactly what
// FormatDiscPlan writes for that disc is ignored.

#include "cdaudio/drive/CdDrive.h"
#include "job/IntroJob.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Entry i for track i + 1 of the disc.
using TDiscPlan = std::vector<TTrackChoice>;

// A plan file is never longer than this; a longer one is not read.
inline constexpr size_t MaxDiscPlanBytes = 64 * 1024;
// The longest own start a plan holds, in sample frames (a disc is at most 100 minutes).
inline constexpr int64_t MaxPlanStartFrames = int64_t{100} * 60 * 44100;

// True when the plan takes every track as the common options say: no plan is in force.
bool PlanChangesNothing(const TDiscPlan& plan);

// The disc's table of contents as one line: the first track's number, every track's first sector
// with "a" (audio) or "d" (data), and the lead-out's sector.
std::string DiscPlanToc(const CdDiscLayout& layout);
// The plan file's name for the disc: "tracks-<16 hex digits of a hash of the TOC line>.plan".
std::string DiscPlanFileName(const CdDiscLayout& layout);
// $XDG_DATA_HOME/vozodaz (an absolute $XDG_DATA_HOME), else $HOME/.local/share/vozodaz; "" when
// neither is set.
std::string DiscPlanFolder();

// The plan file's text, and the plan back from it: nullopt unless text is a plan of exactly the
// disc of toc with trackCount tracks (header, TOC line, one line per track in order, values in
// range).
std::string FormatDiscPlan(const TDiscPlan& plan, const std::string& toc);
std::optional<TDiscPlan> ParseDiscPlan(std::string_view text, const std::string& toc,
                                       size_t trackCount);

// The disc's stored plan from folder; nullopt when there is none, it cannot be read or it is
// broken.
std::optional<TDiscPlan> LoadDiscPlan(const std::string& folder, const CdDiscLayout& layout);
// Stores the disc's plan in folder (made when missing), through a temporary file renamed over the
// old one; a plan that changes nothing removes the disc's file instead. An EInOutError naming the
// file and the system's reason when it cannot be written.
void SaveDiscPlan(const std::string& folder, const CdDiscLayout& layout, const TDiscPlan& plan);
