/*
 * Writes intro metadata with TagLib through a TCheckedFile stream. WriteIntroTag rebuilds an MP3's
 * tag from nothing, while WriteMp4ReplayGain adds two items to an MP4's existing tag. Both follow
 * one order: open and check the file, change the tag, save, call stream.Finish, and only then act
 * on save's result. On failure they throw a translated message naming the file. Frames are made
 * with new and handed to TagLib, which owns them from then on.
 */
#include "tags/IntroTag.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"
#include "tags/CheckedFile.h"

#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>

#include <utility>

namespace {

TagLib::String Utf8(const std::string& text) {
    return TagLib::String(text, TagLib::String::UTF8);
}

// A text frame in UTF-8, which ID3v2.4 allows and every text fits.
TagLib::ID3v2::Frame* TextFrame(const char* id, const std::string& text) {
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(Utf8(text));
    return frame;
}

} // namespace

void WriteIntroTag(const std::string& mp3Path, const TIntroInfo& info) {
    TCheckedFile stream(mp3Path);
    // Audio properties are not needed: the file is not scanned.
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        throw Exception(FormatText(
            Translate("TagFile", "Не удалось прочитать %1, чтобы записать тег"), {mp3Path}));
    // Every existing tag is stripped first, so nothing from an earlier tag survives.
    // ID3v2Tag(true) then creates a fresh, empty ID3v2 tag.
    file.strip(TagLib::MPEG::File::AllTags);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);

    // Frames handed to TagLib are owned by the tag, or by the chapter or table that embeds them.
    tag->addFrame(TextFrame("TIT2", info.Title()));
    if (!info.album.empty())
        tag->addFrame(TextFrame("TALB", info.album));
    if (!info.performer.empty())
        tag->addFrame(TextFrame("TPE1", info.performer));
    // The comment frame has the language "eng" and no description. Its text is the segment list
    // from Comment, one line per segment.
    auto* comment = new TagLib::ID3v2::CommentsFrame(TagLib::String::UTF8);
    comment->setLanguage("eng");
    comment->setText(Utf8(info.Comment()));
    tag->addFrame(comment);

    if (!info.Segments().empty()) {
        // These IDs (chp0, chp1, …) are the table's children. The same ByteVectors become each
        // ChapterFrame's ID below, so table and chapters match by index.
        TagLib::ByteVectorList children;
        for (size_t i = 0; i < info.Segments().size(); ++i)
            children.append(TagLib::ByteVector(("chp" + std::to_string(i)).c_str()));
        TagLib::ID3v2::FrameList tocFrames;
        tocFrames.append(TextFrame("TIT2", info.Title()));
        // The top-level flag marks this as the root table, and the ordered flag says its children
        // play in the listed order.
        auto* toc = new TagLib::ID3v2::TableOfContentsFrame("toc", children, tocFrames);
        toc->setIsTopLevel(true);
        toc->setIsOrdered(true);
        tag->addFrame(toc);
        for (size_t i = 0; i < info.Segments().size(); ++i) {
            const TIntroSegment& segment = info.Segments()[i];
            TagLib::ID3v2::FrameList embedded;
            // The chapter's title includes the segment's own performer when it has one. That
            // performer is also written as its own TPE1 frame.
            embedded.append(TextFrame("TIT2", TIntroInfo::SegmentName(segment)));
            if (!segment.performer.empty())
                embedded.append(TextFrame("TPE1", segment.performer));
            // No byte offsets: 0xFFFFFFFF says the times alone are meant.
            tag->addFrame(new TagLib::ID3v2::ChapterFrame(
                children[static_cast<unsigned int>(i)],
                TIntroInfo::Milliseconds(segment.startFrame),
                TIntroInfo::Milliseconds(segment.EndFrame()), 0xFFFFFFFF, 0xFFFFFFFF, embedded));
        }
    }

    // ReplayGain: frames of the tag only, the audio frames stay as they are.
    if (info.loudness) {
        // Each pair becomes a TXXX frame whose description is the field's name.
        for (const auto& [name, value] :
             {std::pair{"REPLAYGAIN_TRACK_GAIN", info.loudness->ReplayGainTrackGain()},
              std::pair{"REPLAYGAIN_TRACK_PEAK", info.loudness->ReplayGainTrackPeak()}}) {
            auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
            frame->setDescription(name);
            frame->setText(Utf8(value));
            tag->addFrame(frame);
        }
    }

    // Only the ID3v2.4 tag is written. StripOthers removes the other tag types, and DoNotDuplicate
    // keeps an ID3v1 copy from being made.
    const bool saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                                 TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
    // A write that failed says so, with the system's reason, before TagLib's answer does.
    stream.Finish();
    if (!saved)
        throw Exception(
            FormatText(Translate("TagFile", "Не удалось записать тег в %1"), {mp3Path}));
}

void WriteMp4ReplayGain(const std::string& m4aPath, const TIntroLoudness& loudness) {
    TCheckedFile stream(m4aPath);
    TagLib::MP4::File file(&stream, false);
    if (!file.isValid())
        throw Exception(FormatText(
            Translate("TagFile", "Не удалось прочитать %1, чтобы записать тег"), {m4aPath}));
    TagLib::MP4::Tag* tag = file.tag();
    // setItem replaces any item with the same key, so writing twice still leaves one value for
    // each key.
    tag->setItem("----:com.apple.iTunes:replaygain_track_gain",
                 TagLib::StringList(Utf8(loudness.ReplayGainTrackGain())));
    tag->setItem("----:com.apple.iTunes:replaygain_track_peak",
                 TagLib::StringList(Utf8(loudness.ReplayGainTrackPeak())));
    const bool saved = file.save();
    stream.Finish();
    if (!saved)
        throw Exception(
            FormatText(Translate("TagFile", "Не удалось записать тег в %1"), {m4aPath}));
}
