/*
 * Sets the loudness fields in the Vorbis comments of a FLAC, Ogg Vorbis or Opus file, found by
 * TagLib's file type rather than by the file's name. Opus gets R128_TRACK_GAIN and the other kinds
 * get the two ReplayGain fields. The file is saved through a TCheckedFile whose Finish runs before
 * the save result is judged, and other fields are not touched.
 */
#include "tags/LoudnessTag.h"

#include "platform/SysUtils.h"
#include "tags/CheckedFile.h"
#include "platform/Translate.h"

#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

void WriteIntroLoudness(const std::string& path, const TIntroLoudness& loudness) {
    // Every write checked: a full disk while the fields go in is an error naming the file.
    TCheckedFile stream(path);
    // FileRef chooses the file type from the stream's content. The false argument skips reading
    // the audio properties.
    const TagLib::FileRef ref(&stream, false);
    TagLib::File* file = ref.file();
    TagLib::Ogg::XiphComment* comment = nullptr;
    bool opus = false;
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file))
        comment = flac->xiphComment(true);
    else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
        comment = vorbis->tag();
    else if (auto* opusFile = dynamic_cast<TagLib::Ogg::Opus::File*>(file)) {
        comment = opusFile->tag();
        opus = true;
    }
    // Any other type, a null file or an invalid file is refused here, before anything changes. A
    // null file fails every dynamic_cast, so comment stays null.
    if (comment == nullptr || !file->isValid())
        throw Exception(
            FormatText(Translate("LoudnessTag", "Не удалось записать громкость в %1"), {path}));
    auto set = [&](const char* key, const std::string& value) {
        // With replace set to true, an earlier value of the key is overwritten rather than kept
        // next to the new one.
        comment->addField(key, TagLib::String(value, TagLib::String::UTF8), true);
    };
    if (opus) {
        set("R128_TRACK_GAIN", std::to_string(loudness.R128TrackGain()));
    } else {
        set("REPLAYGAIN_TRACK_GAIN", loudness.ReplayGainTrackGain());
        set("REPLAYGAIN_TRACK_PEAK", loudness.ReplayGainTrackPeak());
    }
    const bool saved = file->save();
    stream.Finish();
    if (!saved)
        throw Exception(
            FormatText(Translate("LoudnessTag", "Не удалось записать громкость в %1"), {path}));
}
