#include "tags/Cover.h"

#include "platform/SysUtils.h"
#include "platform/Translate.h"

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

#include <fstream>
#include <string_view>

namespace {

enum class TFileKind { Unknown, Mpeg, Flac, OggVorbis, OggOpus, OggFlac, Mp4 };

// The kind of file by its first bytes.
TFileKind KindOf(const std::string& path) {
    char head[64] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(head, sizeof head);
    const std::string_view bytes(head, static_cast<size_t>(file.gcount()));
    auto at = [&](size_t offset, std::string_view magic) {
        return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
    };
    if (at(0, "ID3") || (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
                         (static_cast<uint8_t>(bytes[1]) & 0xE0) == 0xE0))
        return TFileKind::Mpeg;
    if (at(0, "fLaC"))
        return TFileKind::Flac;
    if (at(4, "ftyp"))
        return TFileKind::Mp4;
    if (at(0, "OggS") && bytes.size() > 26) {
        // The first packet follows the page header and its segment table.
        const size_t packet = 27 + static_cast<uint8_t>(bytes[26]);
        if (at(packet, "OpusHead"))
            return TFileKind::OggOpus;
        if (at(packet, "\x01vorbis"))
            return TFileKind::OggVorbis;
        if (at(packet, "\x7f"
                       "FLAC"))
            return TFileKind::OggFlac;
    }
    return TFileKind::Unknown;
}

TagLib::ByteVector Bytes(const std::string& bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// The picture as FLAC and Vorbis comments carry it; whoever takes it owns it.
TagLib::FLAC::Picture* FlacPicture(const TCoverImage& cover) {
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

void ToXiphComment(TagLib::Ogg::XiphComment* comment, const TCoverImage& cover) {
    comment->removeAllPictures();
    comment->addPicture(FlacPicture(cover));
}

// Opens a file of the kind, puts the cover in and saves it; false when either step fails.
template <class File, class Put> bool Embed(const std::string& path, Put&& put) {
    File file(path.c_str(), false);
    if (!file.isValid())
        return false;
    put(file);
    return file.save();
}

} // namespace

void EmbedCover(const std::string& path, const TCoverImage& cover) {
    bool saved = false;
    switch (KindOf(path)) {
    case TFileKind::Mpeg: {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!file.isValid())
            break;
        TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
        tag->removeFrames("APIC");
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setTextEncoding(TagLib::String::UTF8);
        frame->setMimeType(ImageMimeType(cover.header.kind));
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(Bytes(cover.bytes));
        tag->addFrame(frame);
        saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4,
                          TagLib::File::DoNotDuplicate);
        break;
    }
    case TFileKind::Flac:
        saved = Embed<TagLib::FLAC::File>(path, [&](TagLib::FLAC::File& file) {
            file.removePictures();
            file.addPicture(FlacPicture(cover));
        });
        break;
    case TFileKind::OggVorbis:
        saved = Embed<TagLib::Ogg::Vorbis::File>(
            path, [&](TagLib::Ogg::Vorbis::File& file) { ToXiphComment(file.tag(), cover); });
        break;
    case TFileKind::OggOpus:
        saved = Embed<TagLib::Ogg::Opus::File>(
            path, [&](TagLib::Ogg::Opus::File& file) { ToXiphComment(file.tag(), cover); });
        break;
    case TFileKind::OggFlac:
        saved = Embed<TagLib::Ogg::FLAC::File>(
            path, [&](TagLib::Ogg::FLAC::File& file) { ToXiphComment(file.tag(), cover); });
        break;
    case TFileKind::Mp4:
        saved = Embed<TagLib::MP4::File>(path, [&](TagLib::MP4::File& file) {
            const auto format = cover.header.kind == TImageKind::Png ? TagLib::MP4::CoverArt::PNG
                                                                     : TagLib::MP4::CoverArt::JPEG;
            file.tag()->setItem("covr", TagLib::MP4::CoverArtList().append(
                                            TagLib::MP4::CoverArt(format, Bytes(cover.bytes))));
        });
        break;
    case TFileKind::Unknown:
        throw Exception(FormatText(
            Translate("Cover", "Обложку некуда вставить: %1 — не MP3, Ogg, FLAC или MP4"), {path}));
    }
    if (!saved)
        throw Exception(FormatText(Translate("Cover", "Не удалось записать обложку в %1"), {path}));
}
