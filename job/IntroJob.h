#pragma once
// The intro job: from every track of the disc in a drive, the segment between two offsets is read
// into one WAV file, which is then compressed to an MP3 file beside it and deleted. The window
// program and the command line run this same code with their own progress views.

#include "audio/SegmentEffects.h"
#include "audio/TrackAnalysis.h"
#include "cdaudio/Bass.h"
#include "formats/IntroFormat.h"
#include "job/ProgressView.h"
#include "publish/IntroVideo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TLameCoder;
class TAvCoder;

// Audio of the whole program: 44100 Hz, 16 bit, stereo.
inline constexpr int64_t BytesPerSecond = 176400;
// The tag of the job's temporary files (".vozodaz-<pid>-<random>.wav" and the like).
inline constexpr const char* IntroTempTag = "vozodaz";
// Size of one read from a track stream.
inline constexpr uint32_t IntroReadSize = 100000;

// How the intro is compressed: a constant bitrate, or a variable-bitrate quality step.
struct TCompression {
    bool vbr = false;
    uint32_t bitrate = 128; // kbit/s, for a constant bitrate
    int32_t vbrQuality = 0; // 0 best ... 9 smallest, for a variable bitrate
};

// Where the intro's front cover comes from.
enum class TCoverSource {
    None,
    Internet, // the release the looked-up titles come from, from the Cover Art Archive
    File,     // a JPEG or PNG file of the user's
};

// The intro's options beyond drive, segments and compression, kept as one piece by both front
// ends (the window in its settings, the command line in its options). The defaults give the plain
// intro, tagged.
struct TIntroExtras {
    // What the listener hears: loudness, fades and where each segment starts. The defaults leave
    // the captured samples as they are, from the offset.
    audio::TSegmentEffects effects;
    audio::TStartMode startMode = audio::TStartMode::Offset;
    // Milliseconds by which every join overlaps the end of one segment with the start of the next
    // (audio::TCrossfade; 0: none, the segments follow each other). With an overlap, the fades of
    // effects shape only the intro's first start and last end.
    int crossfadeMs = 0;
    // The intro's whole length in seconds (0: off, every segment takes the request's length). The
    // tracks taken share it evenly, the overlaps of the joins counted, so that the intro lasts
    // exactly totalSeconds x 44100 frames in every format; a track with its own length in the
    // plan keeps it, and one too short for its share gives what it has while the others take up
    // the rest (job/IntroTotal.h). A total that leaves a segment under MinTotalShareSeconds is
    // refused before the capture; one the disc's tracks cannot fill gives the longest intro they
    // can, with a warning.
    int totalSeconds = 0;
    // The finished file. tags: an ID3v2 tag with a chapter per segment and, at a constant
    // bitrate, the Info frame that gives players the exact length; off, the MP3 is the bare
    // stream. cueSheet: <name>.cue beside the MP3. nameFromDisc: the name comes from the disc's
    // CD-TEXT ("<performer> - <album> (intro)") when it has a title, else workName is used.
    bool tags = true;
    bool cueSheet = false;
    bool nameFromDisc = false;
    // Titles the disc's CD-TEXT lacks (album, artist, tracks) from the MusicBrainz web service,
    // for the tag, the cue sheet and the name: the disc ID is sent while the capture runs. Off
    // unless the user agrees to send it.
    bool lookUpTitles = false;
    // The front cover in the tag (none without tags). Internet: only with lookUpTitles, asked
    // while the capture runs, any failure a warning. File: coverFile, read and checked before the
    // capture; a file that is no JPEG or PNG, cannot be read or is too large fails the job.
    TCoverSource cover = TCoverSource::None;
    std::string coverFile;
    // The file's format: MP3 through the LAME encoder component, the others through FFmpeg
    // (formats/), with the compression mapped by AvCodecSettingsFor. The intro is <name> with the
    // format's extension. With tags, every format carries the same tag fields, chapters and the
    // intro's ReplayGain.
    TIntroFormat format = TIntroFormat::Mp3;
    // What is made beside the intro to share it, each file under the intro's temporary-file and
    // rename rules, replacing only a file of that name that the program made. video: <name>.mp4
    // in that shape (None: no video), with the intro's sound, a chapter per segment and a
    // caption per track. previews: <name>-NN.<ext>, one per track that gave a segment (NN its
    // number on the disc), in the intro's format: the segment as the intro has it, levelled, with
    // short fades of its own and a tag of its own (title, artist, album, number, cover,
    // ReplayGain). page: <name>.html, playing the intro and listing the tracks, with the cover
    // beside it as <name>.jpg or .png. Whatever of these fails leaves the intro made and is a
    // warning; a cancel while they are made cancels the job.
    TVideoShape video = TVideoShape::None;
    bool previews = false;
    bool page = false;
};

// One entry of a track plan: the tracks first..last (numbers from 1; last 0: up to the disc's last
// track) give a segment. startFrame and frames, when set, are the tracks' own start (sample frames
// from the track's first frame) and segment length, in place of the start mode's start and the
// common length. A track several entries name takes each of start and length from the last entry
// that sets it.
struct TTrackPlan {
    int first = 1;
    int last = 0;
    std::optional<int64_t> startFrame;
    std::optional<int64_t> frames;
};

// What the user chose, typed. The front ends convert their controls or arguments into this at
// their edge (job/IntroChoices.h); options of the job are added here, or to TIntroExtras.
struct TIntroRequest : TIntroExtras {
    DWORD drive = 0;                   // the CD layer's drive number (0xFFFFFFFF: none selected)
    int64_t offsetSeconds = 0;         // where every segment starts in its track
    int64_t lengthSeconds = 20;        // length of every segment
    std::string workFolder;            // folder of the WAV and MP3 files
    std::string workName = "cd-intro"; // base name; its extension is replaced
    TCompression compression;
    // Which tracks give a segment, and how. None (the default): every track, at the common start
    // and length. A plan: only the tracks its entries name; the others are not opened and have
    // no chapter or cue entry. An empty plan leaves nothing to compress.
    std::optional<std::vector<TTrackPlan>> trackPlan;
};

// One track as the plan takes it.
struct TTrackChoice {
    bool included = true;
    std::optional<int64_t> startFrame; // own start, sample frames into the track
    std::optional<int64_t> frames;     // own segment length
};

// The request's plan against a disc of trackCount tracks: entry i for track i + 1. Throws when the
// plan is empty, names a track the disc lacks, or starts a track at or past its end (track lengths
// asked of the request's drive); opens no track. Without a plan, every track is included as is.
std::vector<TTrackChoice> TrackChoicesFor(const TIntroRequest& request, int32_t trackCount);

// One track's part of the intro, as the capture took it: with the start modes sound and auto a
// segment starts where its track asks for, and tracks shorter than the segment give less.
struct TCapturedSegment {
    int trackNumber = 0;         // the track's number on the disc, from 1
    int64_t trackStartFrame = 0; // where the segment starts in its track, in sample frames
    int64_t frames = 0;          // sample frames it gave the intro (0: none)
    int64_t overlapFrames = 0;   // frames of its start mixed with the end of the one before
};

// Where the job put its files, and how it ended.
struct TIntroFiles {
    // The job's WAV as messages name it: <folder>/<name>.wav. The WAV itself has no name (or a
    // temporary one) and is gone when the job returns; a file of the user's at this path is never
    // touched.
    std::string wavPath;
    std::string mp3Path;    // the intro, <folder>/<name>.mp3 (or the extension of its format)
    bool cancelled = false; // the user cancelled: nothing was written, an earlier intro stays
    // Every track's segment in the order of the intro, one per track opened; a segment starts in
    // the intro where the frames of those before it end, less its overlap with the one before.
    std::vector<TCapturedSegment> segments;
    std::string cuePath; // empty unless a cue sheet was asked for
    // The files made beside the intro to share it, in the order they were made: the previews,
    // the video, the cover and the page. A file that could not be made is not here (a warning
    // said why).
    std::vector<std::string> shared;
};

// "1:05": a byte position in a track as minutes and seconds, as messages name it.
std::string TrackTime(int64_t bytes);

// Composes the WAV path: the folder with a trailing delimiter, then the name with ".wav" as its
// extension. The MP3 path is the same with ".mp3".
TIntroFiles IntroFileNames(const std::string& workFolder, const std::string& workName);

// Runs the capture stage, then the encode stage, on temporary files in the work folder that have
// no name while they are written (or, where the file system cannot do that, names no user file
// has and the program's mark); the finished MP3 is renamed over <name>.mp3. A cancel ends the
// job at once (result cancelled) until the finished files are being put in place; from then on
// the job finishes. Errors are thrown: a name that can never make a file or a target that must
// not be replaced, a track plan that does not fit the disc, a total length that leaves a segment
// under MinTotalShareSeconds, a cover file that cannot be used (all before the capture), the
// drive's track count fails at set-up or during the capture, a read fails, there is nothing to
// encode, a file cannot be made or written (the error names it and the system's reason), the
// encoder fails. However the job ends, its temporary files are removed and an earlier <name>.mp3 is
// touched only by the final rename. A track that is skipped or cut goes to the view as a warning.
// With tags the finished MP3 gets its ID3v2 tag and chapters before the rename; with a cue sheet,
// <name>.cue is written beside it, replacing only a sheet the program wrote and never a file of the
// disc image being read. The MP3 and the sheet are written and flushed under temporary names first
// and renamed together: a failure before the renames leaves both earlier files as they were, and
// one between them says that the intro was replaced. Looking up titles, the job asks the web
// service before the capture and waits a few seconds at most after it; a cancel meanwhile ends the
// lookup too, and a lookup that gives no titles is a warning. A cover goes into the tag after the
// chapters; the release's cover from the internet comes within the same wait, and one that does not
// come is a warning. What is made to share the intro (previews, video, page: job/IntroShare.h) is
// made after the intro is encoded and before anything is renamed, and put in place after the
// intro; a cancel while it is made cancels the job, a failure of one of them is a warning.
TIntroFiles RunIntroJobCore(const TIntroRequest& request, TProgressView& view, TLameCoder& lame);

// What a search for a segment's start found.
struct TStartSearch {
    int64_t start = 0; // bytes into the track
    // The modes that read the whole track: the segment's length cut on the bar (bytes; none where
    // the track has no bars), and all the reading found of the music.
    std::optional<int64_t> length;
    std::shared_ptr<const audio::TTrackAnalysis> analysis;
    // Where a read of the track failed (bytes into it): the search stopped there and start means
    // nothing.
    std::optional<int64_t> failedAt;
};

// The segment of about frames frames that auto (the representative part) or chorus (the chorus,
// else as auto) takes of an analysed track, cut on the bar where it has bars.
audio::TCut AnalysedCut(const audio::TTrackAnalysis& track, audio::TStartMode mode, int64_t frames);

// Where a segment of length bytes starts in the track open on stream, in bytes into the track, for
// the start modes that look at the music: sound, the first sound at or after startOffset; auto,
// the part that stands for the track best, read from the track's first frame to its end (the
// offset plays no part); chorus, the start of its most repeated section, else as auto. Auto and
// chorus cut on the bar where the track has bars (audio::BarCut): the segment starts on a downbeat
// and ends at the end of a bar, and neither edge falls in applause, a fade or a silence. Reads the
// stream in blocks of IntroReadSize through buffer (grown to that), pumping the view's messages
// before each; the stream is left anywhere. A read that fails stops the search (failedAt), never
// taken for the track's end. After a cancel the reading stops and the answer means nothing.
TStartSearch FindSegmentStart(audio::TStartMode mode, TProgressView& view, HSTREAM stream,
                              std::vector<uint8_t>& buffer, int64_t startOffset, int64_t length);
// The start (and the length cut on the bar) of a segment of length bytes that the modes auto and
// chorus find in a track analysed whole for that length (audio::TTrackAnalyser with length's
// frames): what FindSegmentStart answers after its reading, without reading again.
TStartSearch StartOfAnalysis(audio::TStartMode mode,
                             std::shared_ptr<const audio::TTrackAnalysis> analysis, int64_t length);

// The encoder's progress handler: shows the percentage, pumps messages, passes a cancel on.
void IntroLameProgress(TLameCoder& lame, TProgressView& view, uint16_t percentComplete);
// The same for the encoder of the other formats.
void IntroAvProgress(TAvCoder& coder, TProgressView& view, uint16_t percentComplete);
