#include "job/IntroFile.h"

#include "cdaudio/BASSCD.h"
#include "cdaudio/CdCalls.h"
#include "platform/Classes.h"
#include "platform/SysUtils.h"
#include "platform/TempFiles.h"
#include "platform/TitleText.h"
#include "platform/Translate.h"
#include "tags/IntroCueSheet.h"
#include "tags/IntroName.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>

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
                        entry.performer,
                        static_cast<uint64_t>(std::max<int64_t>(segment.overlapFrames, 0)));
    }
    return info;
}

void WriteIntroCueSheet(const std::string& path, const std::string& mp3FileName,
                        const TIntroInfo& info) {
    const std::string text = IntroCueSheet(mp3FileName, info);
    TFileStream out(path, fmCreate);
    out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void CheckIntroName(const std::string& mp3Path, const std::string& given) {
    const std::string name = ExtractFileName(mp3Path);
    if (ChangeFileExt(name, "").empty())
        throw Exception(FormatText(
            Translate("IntroJob", "Из имени «%1» не получается имя файла: остаётся только %2"),
            {given, name}));
    const size_t max = MaxFileNameLength(ExtractFilePath(mp3Path));
    if (max > 0 && name.size() > max)
        throw Exception(FormatText(
            Translate("IntroJob", "Имя файла %1 не годится: %2 (%3 байт, можно не больше %4)"),
            {name, SysErrorMessage(ENAMETOOLONG), IntToStr(static_cast<int64_t>(name.size())),
             IntToStr(static_cast<int64_t>(max))}));
}

namespace {

// The cue sheet at path, if it is a file of at most a size no sheet of the program reaches.
std::string SheetText(const std::string& path) {
    constexpr int64_t MaxSheet = 1 << 20;
    TFileStream in(path, fmOpenRead);
    const int64_t size = std::min(in.Size(), MaxSheet + 1);
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    text.resize(static_cast<size_t>(in.Read(text.data(), static_cast<int32_t>(text.size()))));
    return text;
}

} // namespace

void CheckIntroTargets(const std::string& mp3Path, const std::string& cuePath, DWORD drive) {
    for (const std::string& image : CdDriveFiles(drive))
        for (const std::string& target : {mp3Path, cuePath})
            if (!target.empty() && IsSameFile(target, image))
                throw Exception(FormatText(
                    Translate("IntroJob", "%1 не заменяется: это файл читаемого образа диска"),
                    {target}));
    // A folder cannot be renamed over: found now, not after the capture and the encoding.
    std::error_code error;
    if (std::filesystem::symlink_status(mp3Path, error).type() ==
        std::filesystem::file_type::directory)
        throw Exception(
            FormatText(Translate("IntroJob", "%1 не заменяется: это папка"), {mp3Path}));
    if (cuePath.empty())
        return;
    // The sheet's FILE line is quoted and has no escapes: it could only name another file.
    const std::string fileName = ExtractFileName(mp3Path);
    if (fileName.find_first_of("\"\r\n") != std::string::npos)
        throw Exception(FormatText(
            Translate("IntroJob", "Лист CUE не может назвать файл %1: в имени есть кавычка или "
                                  "перевод строки"),
            {fileName}));
    if (!NameTaken(cuePath))
        return;
    std::optional<std::string> sheet;
    if (IsPlainFile(cuePath)) {
        try {
            if (std::string text = SheetText(cuePath); IsIntroCueSheet(text))
                sheet = std::move(text);
        } catch (const Exception&) {
        }
    }
    if (!sheet)
        throw Exception(FormatText(
            Translate("IntroJob", "%1 не заменяется: этот файл записан не этой программой"),
            {cuePath}));
    // The sheet of another intro of that name (x.mp3 beside an x.opus about to be made) stays
    // while that intro is there.
    const std::string named = IntroCueSheetFile(*sheet);
    if (!named.empty() && named != fileName && named.find('/') == std::string::npos &&
        NameTaken(ExtractFilePath(cuePath) + named))
        throw Exception(FormatText(Translate("IntroJob", "%1 не заменяется: это лист CUE интро %2"),
                                   {cuePath, named}));
}

namespace {

std::function<void(int)> commitHook;

void CommitStep(int step) {
    if (commitHook)
        commitHook(step);
}

} // namespace

void SetIntroCommitHook(std::function<void(int step)> hook) {
    commitHook = std::move(hook);
}

void CommitIntroFiles(TTempFile& intro, const std::string& introPath, TTempFile* sheet,
                      const std::string& sheetPath, const std::string& folder,
                      const std::string& tempTag) {
    CommitStep(0);
    intro.Link();
    if (sheet != nullptr)
        sheet->Link();
    // The earlier sheet goes before the intro is replaced, so that a job killed between the
    // renames leaves an intro without a sheet, never one beside the sheet of another. It is kept
    // in a temporary file until the new intro is in place, to be put back if that fails.
    std::optional<TTempFile> earlier;
    if (sheet != nullptr && IsPlainFile(sheetPath)) {
        try {
            const std::string text = SheetText(sheetPath);
            earlier.emplace(folder, tempTag, ".cue");
            {
                TFileStream out(earlier->Path(), fmCreate);
                out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
            }
            earlier->Sync();
            earlier->Link();
        } catch (const Exception& e) {
            // The copy has no name a user knows: the sheet it is of is named, with the reason.
            const std::string& why = e.Message();
            const size_t colon = why.rfind(": ");
            throw EInOutError(
                FormatText(Translate("IntroJob", "Не удалось заменить %1: %2"),
                           {sheetPath, colon == std::string::npos ? why : why.substr(colon + 2)}));
        }
        CommitStep(1);
        if (!DeleteFile(sheetPath))
            throw EInOutError(FormatText(Translate("IntroJob", "Не удалось заменить %1: %2"),
                                         {sheetPath, SysErrorMessage(errno)}));
    }
    CommitStep(2);
    try {
        intro.CommitTo(introPath);
    } catch (const Exception&) {
        if (earlier) {
            try {
                earlier->CommitTo(sheetPath);
            } catch (const Exception&) {
            }
        }
        throw;
    }
    CommitStep(3);
    if (sheet != nullptr) {
        try {
            sheet->CommitTo(sheetPath);
        } catch (const Exception& e) {
            throw EInOutError(
                FormatText(Translate("IntroJob", "Интро %1 записано, но лист CUE не сохранён: %2"),
                           {introPath, e.Message()}));
        }
    }
    CommitStep(4);
}
