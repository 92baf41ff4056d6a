/*
 * Writes a preview's tag with TagLib through a checked stream: title, artist and album only when
 * not empty, and the track number and the program's encoder mark always. An MP3's ReplayGain goes
 * into the same property map. Other kinds get their loudness in a second write, after the stream's
 * scope has closed.
 */
#include "tags/TrackTag.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"
#include "tags/CheckedFile.h"
#include "tags/FinishedFile.h"
#include "tags/IntroTag.h"
#include "tags/LoudnessTag.h"

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace {

TagLib::StringList Text(const std::string& text) {
    return TagLib::StringList(TagLib::String(text, TagLib::String::UTF8));
}

} // namespace

void WriteTrackTag(const std::string& path, const TTrackTag& tag) {
    const TFileKind kind = FileKindOf(path);
    {
        TCheckedFile stream(path);
        // The false skips reading audio properties, since only the tag is written.
        const TagLib::FileRef ref(&stream, false);
        TagLib::File* file = ref.file();
        if (file == nullptr || !file->isValid())
            throw Exception(
                FormatText(Translate("TrackTag", "Не удалось записать тег в %1"), {path}));
        TagLib::PropertyMap properties;
        if (!tag.title.empty())
            properties.insert("TITLE", Text(tag.title));
        if (!tag.artist.empty())
            properties.insert("ARTIST", Text(tag.artist));
        if (!tag.album.empty())
            properties.insert("ALBUM", Text(tag.album));
        properties.insert("TRACKNUMBER", Text(std::to_string(tag.number)));
        // This ENCODEDBY value is the mark that later lets a job tell the file as the program's
        // own.
        properties.insert("ENCODEDBY", Text("vozodaz"));
        // The MP3's gain goes in as the intro's does, in TXXX frames.
        if (tag.loudness && kind == TFileKind::Mpeg) {
            properties.insert("REPLAYGAIN_TRACK_GAIN", Text(tag.loudness->ReplayGainTrackGain()));
            properties.insert("REPLAYGAIN_TRACK_PEAK", Text(tag.loudness->ReplayGainTrackPeak()));
        }
        file->setProperties(properties);
        const bool saved = file->save();
        // The stream is finished even when saving failed, before that failure is thrown.
        stream.Finish();
        if (!saved)
            throw Exception(
                FormatText(Translate("TrackTag", "Не удалось записать тег в %1"), {path}));
    }
    // An MP3's gain was already saved above, and without loudness nothing is left to write.
    if (!tag.loudness || kind == TFileKind::Mpeg)
        return;
    if (kind == TFileKind::Mp4)
        WriteMp4ReplayGain(path, *tag.loudness);
    else
        WriteIntroLoudness(path, *tag.loudness);
}
