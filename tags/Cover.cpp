/*
 * Puts a cover picture into an audio file's tag with TagLib, choosing the TagLib file class from
 * the kind FileKindOf reads from the file's bytes. An unknown kind, or a cover too large for a
 * FLAC picture block, is refused before the file is opened for writing. Every kind is edited
 * through one TCheckedFile, so TagLib's writes are checked. The stream's Finish runs before
 * TagLib's own result is looked at, so a failed write is reported with the system's reason ahead
 * of the generic failure.
 */
#include "tags/Cover.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"
#include "tags/CheckedFile.h"
#include "tags/FinishedFile.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cstring>

namespace {

// The size is narrowed to unsigned int, which holds any cover of at most MaxCoverBytes.
TagLib::ByteVector Bytes(const std::string& bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// The picture as FLAC and Vorbis comments carry it; whoever takes it owns it.
TagLib::FLAC::Picture* FlacPicture(const TCoverImage& cover) {
    // Width, height and depth come from the image header, not from decoding; the number of colours
    // is left at 0.
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(ImageMimeType(cover.header.kind));
    picture->setWidth(static_cast<int>(cover.header.width));
    picture->setHeight(static_cast<int>(cover.header.height));
    picture->setColorDepth(static_cast<int>(cover.header.depth));
    picture->setNumColors(0);
    picture->setData(Bytes(cover.bytes));
    return picture;
}

// Removing first makes the cover replace every earlier picture instead of joining them.
void ToXiphComment(TagLib::Ogg::XiphComment* comment, const TCoverImage& cover) {
    comment->removeAllPictures();
    comment->addPicture(FlacPicture(cover));
}

// Opens a file of the kind on stream, puts the cover in and saves it; false when either step fails.
template <class File, class Put> bool Embed(TCheckedFile& stream, Put&& put) {
    File file(&stream, false);
    if (!file.isValid())
        return false;
    put(file);
    return file.save();
}

} // namespace

void EmbedCover(const std::string& path, const TCoverImage& cover) {
    const TFileKind kind = FileKindOf(path);
    if (kind == TFileKind::Unknown)
        throw Exception(FormatText(
            Translate("Cover", "Обложку некуда вставить: %1 — не MP3, Ogg, FLAC или MP4"), {path}));
    // A FLAC picture block's length is a 24-bit field, for the picture with its MIME type and the
    // fields around it (type, the lengths of the MIME type and the empty description, width,
    // height, depth, colours, the picture's length: 4 bytes each).
    const uint64_t flacRoom =
        (uint64_t{1} << 24) - 1 - 32 - std::strlen(ImageMimeType(cover.header.kind));
    if (kind == TFileKind::Flac && cover.bytes.size() > flacRoom)
        throw Exception(FormatText(
            Translate("Cover", "Обложка не помещается в %1: в файл FLAC помещается картинка не "
                               "больше %2 байт, а в этой %3"),
            {path, IntToStr(static_cast<int64_t>(flacRoom)),
             IntToStr(static_cast<int64_t>(cover.bytes.size()))}));
    // Opened only after both checks, so a refused cover leaves the file untouched.
    TCheckedFile stream(path);
    bool saved = false;
    switch (kind) {
    case TFileKind::Mpeg: {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            break;
        // true creates an ID3v2 tag when the file has none.
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        // Every APIC frame goes, so the new frame, owned by the tag once added, is the only
        // picture.
        tag->removeFrames("APIC");
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setMimeType(ImageMimeType(cover.header.kind));
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(Bytes(cover.bytes));
        tag->addFrame(frame);
        // Writes only the ID3v2 tag, as version 2.4. StripOthers removes the file's other tag
        // types, such as ID3v1, and DoNotDuplicate copies nothing between them.
        saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate);
        break;
    }
    case TFileKind::Flac: {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid())
            break;
        file.removePictures();
        // The FLAC file takes ownership of the picture FlacPicture allocates.
        file.addPicture(FlacPicture(cover));
        saved = file.save();
        break;
    }
    case TFileKind::OggVorbis:
        saved = Embed<TagLib::Ogg::Vorbis::File>(
            stream, [&](TagLib::Ogg::Vorbis::File& file) { ToXiphComment(file.tag(), cover); });
        break;
    case TFileKind::OggOpus:
        saved = Embed<TagLib::Ogg::Opus::File>(
            stream, [&](TagLib::Ogg::Opus::File& file) { ToXiphComment(file.tag(), cover); });
        break;
    case TFileKind::OggFlac:
        saved = Embed<TagLib::Ogg::FLAC::File>(
            stream, [&](TagLib::Ogg::FLAC::File& file) { ToXiphComment(file.tag(), cover); });
        break;
    case TFileKind::Mp4:
        saved = Embed<TagLib::MP4::File>(stream, [&](TagLib::MP4::File& file) {
            // Any kind but PNG is written as JPEG, which covers both kinds TImageKind has.
            const auto format = cover.header.kind == TImageKind::Png ? TagLib::MP4::CoverArt::PNG
                                                                     : TagLib::MP4::CoverArt::JPEG;
            // setItem replaces the whole covr item, so the list holds this one picture.
            file.tag()->setItem("covr", TagLib::MP4::CoverArtList().append(
                                            TagLib::MP4::CoverArt(format, Bytes(cover.bytes))));
        });
        break;
    // Not reached, since the top of the function throws for this kind; saved stays false.
    case TFileKind::Unknown:
        break;
    }
    // A write that failed says so, with the system's reason, before TagLib's answer does.
    stream.Finish();
    // Reached only when Finish found nothing. A false here means TagLib found the file invalid for
    // its kind, or its save returned false.
    if (!saved)
        throw Exception(FormatText(Translate("Cover", "Не удалось записать обложку в %1"), {path}));
}
