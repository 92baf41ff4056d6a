#include "job/IntroFile.h"

#include "cdaudio/BASSCD.h"
#include "platform/SysUtils.h"
#include "platform/TitleText.h"
#include "tags/IntroCueSheet.h"
#include "tags/IntroName.h"

#include <algorithm>
#include <fstream>

CdDiscText IntroDiscText(DWORD drive) {
    CdDiscText text = DecodeCdTextBlock(BASS_CD_GetID(drive, BASS_CDID_TEXT));
    // A disc's text is outside input like a looked-up title, and held to the same cleaning.
    const auto clean = [](CdTextEntry& entry) {
        entry.title = CleanTitle(entry.title);
        entry.performer = CleanTitle(entry.performer);
    };
    clean(text.disc);
    for (CdTextEntry& track : text.tracks)
        clean(track);
    return text.Empty() ? CdDiscText{} : text;
}

std::string IntroNameOf(const CdDiscText& text, const std::string& given, bool fromDisc) {
    if (!fromDisc)
        return given;
    const std::string name = IntroNameFromDisc(text.disc.performer, text.disc.title);
    // With its extension: a dot in a title ("Vol. 2", "Mr. Bungle") is no extension to replace.
    return name.empty() ? given : name + ".mp3";
}

TIntroInfo IntroInfoOf(const CdDiscText& text, const std::vector<TCapturedSegment>& segments) {
    TIntroInfo info;
    info.album = text.disc.title;
    info.performer = text.disc.performer;
    for (const TCapturedSegment& segment : segments) {
        const CdTextEntry entry =
            text.Track(static_cast<size_t>(std::max(segment.trackNumber - 1, 0)));
        info.AddSegment(segment.trackNumber,
                        segment.frames > 0 ? static_cast<uint64_t>(segment.frames) : 0, entry.title,
                        entry.performer);
    }
    return info;
}

void WriteIntroCueSheet(const std::string& path, const std::string& mp3FileName,
                        const TIntroInfo& info) {
    const std::string text = IntroCueSheet(mp3FileName, info);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out)
        throw EInOutError("Unable to write to " + path);
}
