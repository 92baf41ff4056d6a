/*
 * Makes the files shared beside an intro (a preview per track, a video, the cover picture and an
 * HTML page), each into a temporary file of the work folder, and later moves them to their final
 * names. MakeSharedFiles makes previews first, then the video, then the cover and page, because
 * the page links by name only what was actually made. A failure becomes a warning through
 * WarnNotMade and the job goes on. A cancel returns at once with cancelled set and whatever was
 * made so far. Commit syncs, links and commits every made file in order, then empties the list.
 */
#include "job/IntroShare.h"

#include "audio/AudioFormat.h"
#include "audio/Fades.h"
#include "formats/IntroFormat.h"
#include "platform/SysUtils.h"
#include "platform/Translate.h"
#include "publish/IntroPage.h"
#include "publish/IntroVideo.h"
#include "tags/Cover.h"
#include "tags/FinishedFile.h"
#include "tags/MadeFile.h"
#include "tags/TrackTag.h"
#include "wave/WaveFormat.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// The header TWaveFileWriter writes before the samples.
constexpr uint64_t WaveHeaderBytes = 44;

// A name the shared file may take: free, or a file of that name the program made. One taken by a
// file of the user's (or a folder) is a warning, and the file is not made.
bool MayTake(const std::string& path, TProgressView& view) {
    // A name held by neither a file nor a folder is free. Otherwise only a file IsMadeFile accepts
    // as the program's own may be replaced.
    if (!FileExists(path) && !DirectoryExists(path))
        return true;
    if (IsMadeFile(path))
        return true;
    view.Warning(FormatText(
        Translate("IntroShare", "%1 не сделан: файл с таким именем записан не этой программой"),
        {path}));
    return false;
}

// A failure of one shared file: a warning naming it, and the job goes on.
void WarnNotMade(TProgressView& view, const std::string& path, const std::string& why) {
    view.Warning(FormatText(Translate("IntroShare", "%1 не сделан: %2"), {path, why}));
}

// The preview's samples: its stretch of the previews' WAV with fades of its own, as a WAV file.
void WritePreviewWave(const std::string& from, uint64_t firstFrame, uint64_t frames,
                      const std::string& to) {
    // Two int16_t per frame, so the stretch is read as interleaved stereo 16-bit samples, matching
    // the 16-bit writer below.
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    std::ifstream in(from, std::ios::binary);
    // Skips the fixed 44-byte header, then firstFrame whole frames, landing at 44 + firstFrame ×
    // BytesPerFrame bytes.
    in.seekg(static_cast<std::streamoff>(WaveHeaderBytes + firstFrame * audio::BytesPerFrame));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
    // A failed open or a short read (the file ends before the stretch does) leaves the stream
    // failed. That throws with the system message before anything is written.
    if (!in)
        throw EInOutError(FormatText(Translate("IntroShare", "Не удалось прочитать %1: %2"),
                                     {from, SysErrorMessage(errno)}));
    // The fades go on this copy only; previewWav itself stays unfaded for the next preview.
    audio::ApplyFades(samples, PreviewFadeInMs, PreviewFadeOutMs);
    TWaveFileWriter writer(to, true, IntroFramesPerSecond, 16);
    writer.WriteData(samples.data(), static_cast<int32_t>(samples.size() * sizeof(int16_t)));
}

// "audio/mpeg" and the like: what the page's player is told the intro is.
const char* MimeTypeOf(TIntroFormat format) {
    // Opus and Vorbis leave the switch and get "audio/ogg", as does any value it does not name.
    switch (format) {
    case TIntroFormat::Mp3:
        return "audio/mpeg";
    case TIntroFormat::Aac:
        return "audio/mp4";
    case TIntroFormat::Flac:
        return "audio/flac";
    case TIntroFormat::Opus:
    case TIntroFormat::Vorbis:
        break;
    }
    return "audio/ogg";
}

} // namespace

// The number is at least two digits ("-07"). It goes before the extension only when the last dot
// comes after the last slash, so a dot in a folder name is not taken for one: "/x/intro.mp3" with
// track 7 gives "/x/intro-07.mp3", and "/a.b/intro" gives "/a.b/intro-07".
std::string PreviewPathOf(const std::string& introPath, int trackNumber) {
    char number[8];
    std::snprintf(number, sizeof number, "-%02d", trackNumber);
    const size_t dot = introPath.rfind('.');
    const size_t slash = introPath.rfind('/');
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return hasExt ? introPath.substr(0, dot) + number + introPath.substr(dot) : introPath + number;
}

// Sync, Link and CommitTo run in that order for each file. A throw in any of them skips the rest
// for that file only, warns, and the loop goes on to the next. made is cleared whatever happened,
// so a second call commits nothing.
std::vector<std::string> TSharedFiles::Commit(TProgressView& view) {
    std::vector<std::string> done;
    for (TMade& m : made) {
        try {
            m.file->Sync();
            m.file->Link();
            m.file->CommitTo(m.path);
            done.push_back(m.path);
        } catch (const Exception& e) {
            WarnNotMade(view, m.path, e.Message());
        }
    }
    made.clear();
    return done;
}

TSharedFiles MakeSharedFiles(const TIntroRequest& request, TProgressView& view,
                             const TShareSources& sources, const TEncodeFile& encode) {
    TSharedFiles shared;
    const std::string folder = request.workFolder;
    const TIntroInfo& info = *sources.info;
    const std::string ext = IntroFormatExtension(request.format);
    // The page links what was made, by name.
    std::vector<std::string> previewNames;
    std::string videoName;
    std::string coverName;

    if (request.previews) {
        const std::vector<TIntroSegment>& segments = info.Segments();
        // Running frame offset into previewWav. With captured lengths 300, 0 and 500 the previews
        // read at frames 0 and 300. It advances for every segment with frames, including ones
        // whose preview is refused or fails, because previewWav holds them all back to back.
        uint64_t first = 0;
        size_t s = 0;
        for (const TCapturedSegment& captured : *sources.captured) {
            const int64_t frames = captured.frames;
            if (frames <= 0)
                continue;
            // The captured segments that gave something are the info's segments, in order.
            const TIntroSegment& segment = segments.at(s++);
            const uint64_t at = first;
            first += static_cast<uint64_t>(frames);
            const std::string path = PreviewPathOf(sources.introPath, segment.trackNumber);
            view.SetLameText(FormatText(Translate("IntroShare", "Превью дорожки %1"),
                                        {IntToStr(segment.trackNumber)}));
            view.ProcessMessages();
            // Cancel is checked before each preview, after the label is shown and messages are
            // pumped.
            if (view.CancelRequested()) {
                shared.cancelled = true;
                return shared;
            }
            // The slot is added before MayTake, so a refused or failed preview still holds its
            // place as an empty name.
            previewNames.emplace_back();
            if (!MayTake(path, view))
                continue;
            try {
                const TTempFile wav(folder, IntroTempTag, ".wav");
                WritePreviewWave(sources.previewWav, at, static_cast<uint64_t>(frames), wav.Path());
                auto out = std::make_unique<TTempFile>(folder, IntroTempTag, ext);
                // The final path is the shown name for both files. A nullopt means the user
                // cancelled and ends the whole job, not just this preview.
                const std::optional<TEncodedLevels> levels = encode(wav, path, *out, path);
                if (!levels) {
                    shared.cancelled = true;
                    return shared;
                }
                TTrackTag tag;
                tag.title = segment.title;
                // A segment without its own performer takes the album's.
                tag.artist = segment.performer.empty() ? info.performer : segment.performer;
                tag.album = info.album;
                tag.number = segment.trackNumber;
                tag.loudness = levels->loudness;
                WriteTrackTag(out->Path(), tag);
                if (sources.cover)
                    EmbedCover(out->Path(), *sources.cover);
                CheckFinishedFile(out->Path());
                shared.made.push_back({std::move(out), path});
                // The name is set only after the file joins made, so a throw at any earlier step
                // leaves the slot empty.
                previewNames.back() = ExtractFileName(path);
            } catch (const Exception& e) {
                WarnNotMade(view, path, e.Message());
            }
        }
    }

    // The video is made from the whole intro's WAV, not from the previews.
    if (request.video != TVideoShape::None) {
        const std::string path = ChangeFileExt(sources.introPath, ".mp4");
        if (MayTake(path, view)) {
            view.SetLameText(Translate("IntroShare", "Видео"));
            view.SetLamePosition(0);
            try {
                auto out = std::make_unique<TTempFile>(folder, IntroTempTag, ".mp4");
                TIntroVideo video;
                // Reports progress, pumps messages, and asks the video to cancel once the user
                // has.
                video.SetOnProgress([&view](TIntroVideo& sender, uint16_t percent) {
                    view.SetLamePosition(percent);
                    view.ProcessMessages();
                    if (view.CancelRequested())
                        sender.Cancel();
                });
                // A false from Make, or a cancel noticed after it returns, ends the job as
                // cancelled.
                if (!video.Make(sources.wavPath, out->Path(), request.video,
                                {info, sources.cover}) ||
                    view.CancelRequested()) {
                    shared.cancelled = true;
                    return shared;
                }
                // Marks the video as the program's own, so IsMadeFile accepts its name on a later
                // run.
                MarkMadeFile(out->Path());
                CheckFinishedFile(out->Path());
                shared.made.push_back({std::move(out), path});
                videoName = ExtractFileName(path);
            } catch (const Exception& e) {
                WarnNotMade(view, path, e.Message());
            }
        }
    }

    if (request.page) {
        // The cover is written only for the page and before it, so coverName is known when the
        // page is built; without a cover it stays empty.
        if (sources.cover) {
            // Every kind but PNG is given the .jpg extension.
            const bool png = sources.cover->header.kind == TImageKind::Png;
            const std::string path = ChangeFileExt(sources.introPath, png ? ".png" : ".jpg");
            if (MayTake(path, view)) {
                try {
                    auto out =
                        std::make_unique<TTempFile>(folder, IntroTempTag, png ? ".png" : ".jpg");
                    const std::string bytes = MarkedPicture(*sources.cover);
                    TFileStream stream(out->Path(), fmCreate);
                    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
                    shared.made.push_back({std::move(out), path});
                    coverName = ExtractFileName(path);
                } catch (const Exception& e) {
                    WarnNotMade(view, path, e.Message());
                }
            }
        }
        const std::string path = ChangeFileExt(sources.introPath, ".html");
        if (MayTake(path, view)) {
            view.SetLameText(Translate("IntroShare", "Страница"));
            try {
                TPageFiles files;
                files.intro = ExtractFileName(sources.introPath);
                files.introMime = MimeTypeOf(request.format);
                files.cover = coverName;
                files.video = videoName;
                // Previews are listed only if at least one was made. The list is then passed
                // whole, empty names included, so its entries stay in segment order.
                if (std::any_of(previewNames.begin(), previewNames.end(),
                                [](const std::string& name) { return !name.empty(); }))
                    files.previews = previewNames;
                const std::string html = IntroPageHtml(info, files);
                auto out = std::make_unique<TTempFile>(folder, IntroTempTag, ".html");
                TFileStream stream(out->Path(), fmCreate);
                stream.WriteBuffer(html.data(), static_cast<int32_t>(html.size()));
                shared.made.push_back({std::move(out), path});
            } catch (const Exception& e) {
                WarnNotMade(view, path, e.Message());
            }
        }
    }
    return shared;
}
