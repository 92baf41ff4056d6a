/*
 * Parses cue sheets and cdrdao TOC files that describe one raw data file into a DiscSheet: the
 * file name, byte order, each track's pregap, start and optional end in sectors, and CD-TEXT.
 * LayDiscSheet turns such a sheet, together with the data file's size, into a CdToc, and
 * CanonicalCueSheet writes a sheet back as a minimal cue. Both readers stop at the first problem,
 * write a translated reason and return null. CueReader works line by line; TocReader first splits
 * the text into tokens with their line numbers, then walks them with a cursor.
 */
#include "cdaudio/drive/DiscSheet.h"

#include "cdaudio/drive/SectorTrackStream.h"
#include "platform/Translate.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int64_t FramesPerSecond = 75;
// A stereo sample of two 16-bit channels takes 4 bytes, so a sector holds CdSectorBytes / 4
// samples, the 588 that Time's comment names.
constexpr int64_t SamplesPerSector = CdSectorBytes / 4;
constexpr unsigned MaxTrack = 99;
// Far more sectors than any disc holds; keeps every position the readers add up small.
constexpr int64_t MaxSectors = int64_t{1} << 28;

// Upper-cases ASCII letters only, for comparing keywords without regard to case. Other bytes are
// left alone.
std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Every whitespace character except '\n', which the readers treat as the line break.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A number of at most 12 digits.
std::optional<int64_t> Number(std::string_view text) {
    // The 12-digit cap keeps value * 10 + digit far from int64 overflow. An empty string or one
    // with a sign is refused.
    if (!AllDigits(text) || text.size() > 12)
        return std::nullopt;
    int64_t value = 0;
    for (char c : text)
        value = value * 10 + (c - '0');
    return value;
}

// mm:ss:ff (minutes up to 99, 60 seconds a minute, 75 frames a second) as a count of sectors.
std::optional<int64_t> Msf(std::string_view text) {
    // Example: "02:30:10" gives (2 * 60 + 30) * 75 + 10 = 11260 sectors. A text with fewer than
    // two colons fails. With a third colon, the frame part is not all digits and fails.
    const auto first = text.find(':');
    const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const auto m = Number(text.substr(0, first));
    const auto s = Number(text.substr(first + 1, second - first - 1));
    const auto f = Number(text.substr(second + 1));
    if (!m || !s || !f || *m > 99 || *s > 59 || *f >= FramesPerSecond)
        return std::nullopt;
    return (*m * 60 + *s) * FramesPerSecond + *f;
}

// Inverse of Msf, for messages and written cues: 11260 gives "02:30:10". Minutes above 99 print
// with more digits.
std::string MsfText(int64_t sectors) {
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld",
                  static_cast<long long>(sectors / (60 * FramesPerSecond)),
                  static_cast<long long>(sectors / FramesPerSecond % 60),
                  static_cast<long long>(sectors % FramesPerSecond));
    return text;
}

// A sheet's text: kept as it is when it is UTF-8, else read as Latin-1.
std::string SheetText(std::string_view bytes) {
    // The whole text is checked as UTF-8 first. At one bad sequence, every byte is instead taken
    // as the Latin-1 code point of the same value.
    bool utf8 = true;
    for (size_t i = 0; i < bytes.size() && utf8;) {
        const size_t length = DecodeUtf8(bytes, i).length;
        utf8 = length > 0;
        i += length;
    }
    if (utf8)
        return std::string(bytes);
    std::string text;
    for (char c : bytes)
        AppendUtf8(text, static_cast<unsigned char>(c));
    return text;
}

// Shared first check of both readers: refuses texts over SheetSizeLimit bytes and any zero byte,
// before parsing begins.
bool CheckText(std::string_view text, std::string& reason) {
    if (text.size() > SheetSizeLimit) {
        reason = Translate("DiscSheet", "лист длиннее 1 МиБ: это не лист образа диска");
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        reason = Translate("DiscSheet", "лист не текст: в нём нулевой байт");
        return false;
    }
    return true;
}

// --- cue sheets ---

// The words of a cue sheet's line: a double-quoted word may hold blanks; an unclosed quote runs
// to the end of the line.
std::vector<std::string_view> CueWords(std::string_view line) {
    // Example: FILE "my disc.bin" BINARY gives three words, the middle one without its quotes. A
    // quote after letters of an unquoted word stays part of that word.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        if (line[i] == '"') {
            const auto close = line.find('"', i + 1);
            const auto end = close == std::string_view::npos ? line.size() : close;
            words.push_back(line.substr(i + 1, end - i - 1));
            // Moves past the closing quote. With no closing quote, i ends past the line's end,
            // which ends the loop.
            i = end + 1;
        } else {
            const auto start = i;
            while (i < line.size() && !IsBlank(line[i]))
                ++i;
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// The value of a CD-TEXT line: the quoted text, or the rest of the line.
std::string_view CueValue(std::string_view line, std::string_view keyword) {
    // Takes the text after the first occurrence of the keyword, so blanks inside an unquoted value
    // survive, unlike with CueWords. Both TITLE "Side A" and TITLE Side A give Side A.
    std::string_view rest = line.substr(line.find(keyword) + keyword.size());
    while (!rest.empty() && IsBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && IsBlank(rest.back()))
        rest.remove_suffix(1);
    if (!rest.empty() && rest.front() == '"') {
        rest.remove_prefix(1);
        const auto close = rest.find('"');
        // Without a closing quote, the value is everything after the opening quote.
        if (close != std::string_view::npos)
            rest = rest.substr(0, close);
    }
    return rest;
}

// Reads one cue sheet. Read walks the lines and Line dispatches on each keyword. Track closes the
// previous track through TrackDone and opens a new SheetTrack, and Index fills that track's pregap
// (INDEX 00) and start (INDEX 01). reason_ refers to the caller's string and receives the message
// of the first refusal.
class CueReader {
  public:
    CueReader(std::string_view text, std::string& reason) : text_(text), reason_(reason) {}

    std::optional<DiscSheet> Read() {
        if (!CheckText(text_, reason_))
            return std::nullopt;
        // Counted before any line is parsed, so a sheet over several files gets this message
        // rather than one about some later line.
        if (FileLines() != 1) {
            reason_ = Translate("DiscSheet", "лист должен называть ровно один файл BIN");
            return std::nullopt;
        }
        size_t at = 0;
        while (at < text_.size()) {
            // The last line needs no '\n', because find gives npos and min clamps it to the text's
            // end. A '\r' before '\n' is a blank to CueWords.
            const auto end = std::min(text_.find('\n', at), text_.size());
            ++line_;
            if (!Line(text_.substr(at, end - at)))
                return std::nullopt;
            at = end + 1;
        }
        if (sheet_.tracks.empty()) {
            reason_ = Translate("DiscSheet", "в листе нет ни одной дорожки");
            return std::nullopt;
        }
        // The final track is checked here, since no further TRACK line runs its TrackDone.
        if (!TrackDone())
            return std::nullopt;
        return std::move(sheet_);
    }

  private:
    bool Refuse(const std::string& why) {
        // Prefixes the 1-based number of the line being read. Returns false so callers can return
        // its result directly.
        reason_ = FormatText(Translate("DiscSheet", "строка %1: %2"), {std::to_string(line_), why});
        return false;
    }

    // The FILE lines, counted before anything else is read: a sheet over anything but one BIN
    // is refused as such, whatever else is wrong with it.
    size_t FileLines() const {
        size_t files = 0;
        for (size_t at = 0; at < text_.size();) {
            const auto end = std::min(text_.find('\n', at), text_.size());
            const auto words = CueWords(text_.substr(at, end - at));
            files += !words.empty() && Upper(words[0]) == "FILE";
            at = end + 1;
        }
        return files;
    }

    bool Line(std::string_view line) {
        const auto words = CueWords(line);
        if (words.empty())
            return true;
        const std::string keyword = Upper(words[0]);
        if (keyword == "REM")
            return true;
        // CD-TEXT lines before the first TRACK belong to the disc; later ones belong to the track
        // opened last.
        const bool inTrack = !sheet_.tracks.empty();
        if (keyword == "FILE") {
            ++files_;
            // Needs exactly a name and a type. FileLines already let through only one FILE line,
            // so dataFile is set once.
            if (words.size() != 3 || words[1].empty())
                return Refuse(Translate("DiscSheet", "ожидается FILE \"имя\" BINARY"));
            const std::string type = Upper(words[2]);
            // MOTOROLA marks big-endian samples. Any other type is refused with a message that has
            // no line number.
            if (type != "BINARY" && type != "MOTOROLA") {
                reason_ =
                    Translate("DiscSheet", "файл листа не сырой звук CD (BINARY или MOTOROLA)");
                return false;
            }
            sheet_.dataFile = std::string(words[1]);
            sheet_.bigEndian = type == "MOTOROLA";
            return true;
        }
        if (keyword == "TRACK")
            return Track(words);
        if (keyword == "INDEX")
            return Index(words);
        if (keyword == "TITLE" || keyword == "PERFORMER") {
            // A later TITLE or PERFORMER for the same entry replaces the earlier one.
            const std::string value = SheetText(CueValue(line, words[0]));
            CdTextEntry& entry = inTrack ? sheet_.text.tracks.back() : sheet_.text.disc;
            (keyword == "TITLE" ? entry.title : entry.performer) = value;
            return true;
        }
        if (keyword == "PREGAP" || keyword == "POSTGAP") {
            if (!inTrack)
                return Refuse(
                    FormatText(Translate("DiscSheet", "%1 перед первой дорожкой"), {keyword}));
            // Their times are checked and then dropped; no SheetTrack field records them.
            if (words.size() != 2 || !Msf(words[1]))
                return Refuse(FormatText(Translate("DiscSheet", "%1 — не время мм:сс:кк"),
                                         {std::string(words.size() > 1 ? words[1] : "")}));
            return true;
        }
        // What carries nothing the layer needs.
        static const char* const Passed[] = {
            "CATALOG", "CDTEXTFILE", "FLAGS",   "ISRC",    "SONGWRITER", "COMPOSER",  "ARRANGER",
            "MESSAGE", "GENRE",      "DISC_ID", "UPC_EAN", "SIZE_INFO",  "TOC_INFO1", "TOC_INFO2"};
        // Keywords in this list are accepted and ignored; any other word refuses the sheet.
        for (const char* passed : Passed)
            if (keyword == passed)
                return true;
        return Refuse(
            FormatText(Translate("DiscSheet", "неизвестное слово %1"), {std::string(words[0])}));
    }

    bool Track(const std::vector<std::string_view>& words) {
        // files_ counts the FILE lines seen so far, so a TRACK above the FILE line is refused.
        if (files_ == 0)
            return Refuse(Translate("DiscSheet", "TRACK перед FILE"));
        if (words.size() != 3)
            return Refuse(Translate("DiscSheet", "ожидается TRACK номер режим"));
        const auto number = Number(words[1]);
        if (!number || *number < 1 || *number > MaxTrack)
            return Refuse(FormatText(Translate("DiscSheet", "%1 — не номер дорожки от 1 до 99"),
                                     {std::string(words[1])}));
        // Before a new track opens, the previous one must have its INDEX 01.
        if (!sheet_.tracks.empty()) {
            if (!TrackDone())
                return false;
            // Numbers must continue from the first track without gaps. After tracks 3 and 4, only
            // 5 is accepted: 4 is reported as a repeat and 6 as out of order.
            const auto expected = sheet_.firstTrack + sheet_.tracks.size();
            if (static_cast<uint64_t>(*number) < expected)
                return Refuse(FormatText(Translate("DiscSheet", "дорожка %1 названа второй раз"),
                                         {std::to_string(*number)}));
            if (static_cast<uint64_t>(*number) != expected)
                return Refuse(FormatText(
                    Translate("DiscSheet",
                              "за дорожкой %1 идёт дорожка %2: номера должны идти по порядку"),
                    {std::to_string(expected - 1), std::to_string(*number)}));
        } else {
            sheet_.firstTrack = static_cast<unsigned>(*number);
        }
        const std::string mode = Upper(words[2]);
        SheetTrack track;
        track.audio = mode == "AUDIO";
        // Data tracks in raw 2352-byte sectors are accepted and marked non-audio. LayDiscSheet
        // then ends the audio track before them at their pregap.
        if (!track.audio && mode != "MODE1/2352" && mode != "MODE2/2352")
            return Refuse(FormatText(
                Translate("DiscSheet",
                          "дорожка %1 в режиме %2: читаются только AUDIO и дорожки данных "
                          "с секторами по 2352 байта"),
                {std::to_string(*number), std::string(words[2])}));
        // -1 marks pregap and start as not yet seen. TrackDone requires a start and copies it into
        // a pregap that stays unset.
        track.pregap = -1;
        track.start = -1;
        sheet_.tracks.push_back(track);
        // Adds one text entry per track, so sheet_.text.tracks stays aligned with sheet_.tracks
        // and back() is the current track's entry.
        sheet_.text.tracks.emplace_back();
        // The index order check restarts for each track.
        lastIndex_ = -1;
        lastSector_ = 0;
        return true;
    }

    bool Index(const std::vector<std::string_view>& words) {
        if (sheet_.tracks.empty())
            return Refuse(Translate("DiscSheet", "INDEX перед первой дорожкой"));
        if (words.size() != 3)
            return Refuse(Translate("DiscSheet", "ожидается INDEX номер мм:сс:кк"));
        const auto number = Number(words[1]);
        if (!number || *number > 99)
            return Refuse(FormatText(Translate("DiscSheet", "%1 — не номер индекса от 0 до 99"),
                                     {std::string(words[1])}));
        const auto sector = Msf(words[2]);
        if (!sector)
            return Refuse(FormatText(Translate("DiscSheet", "%1 — не время мм:сс:кк"),
                                     {std::string(words[2])}));
        SheetTrack& track = sheet_.tracks.back();
        const std::string which = std::to_string(sheet_.firstTrack + sheet_.tracks.size() - 1);
        // Index numbers must rise and times must not fall within a track. INDEX 01 03:00:00 after
        // INDEX 00 03:02:00 is refused; equal times are allowed.
        if (*number <= lastIndex_ || *sector < lastSector_)
            return Refuse(
                FormatText(Translate("DiscSheet", "индексы дорожки %1 не по порядку"), {which}));
        // Only indexes 0 and 1 are stored; later indexes take part only in the order check.
        if (*number == 0)
            track.pregap = *sector;
        if (*number == 1)
            track.start = *sector;
        lastIndex_ = *number;
        lastSector_ = *sector;
        return true;
    }

    // Checks the track read last once all its lines are in.
    bool TrackDone() {
        SheetTrack& track = sheet_.tracks.back();
        if (track.start < 0) {
            reason_ = FormatText(Translate("DiscSheet", "у дорожки %1 нет INDEX 01"),
                                 {std::to_string(sheet_.firstTrack + sheet_.tracks.size() - 1)});
            return false;
        }
        // A track without INDEX 00 has no pregap: its pregap starts where the track does.
        if (track.pregap < 0)
            track.pregap = track.start;
        return true;
    }

    std::string_view text_;
    std::string& reason_;
    DiscSheet sheet_;
    int files_ = 0;
    // 1-based number of the line being read, for messages.
    size_t line_ = 0;
    // Last INDEX number and time of the current track, reset by each TRACK line.
    int64_t lastIndex_ = -1;
    int64_t lastSector_ = 0;
};

// --- cdrdao TOCs ---

struct TocToken {
    // A colon becomes a Colon token only when it stands at the start of a token; inside a word it
    // stays part of the word, as in 00:02:00.
    enum Kind { Word, String, Open, Close, Colon, Comma } kind;
    std::string text;
    // Line where the token begins; a string keeps the line of its opening quote.
    size_t line;
};

// Reads a cdrdao TOC file. Tokenize splits the whole text first, Header consumes everything before
// the first TRACK, and Track then runs once per TRACK until the tokens run out. at_ is the cursor
// into tokens_, and each step checks a token's kind before using its text.
class TocReader {
  public:
    TocReader(std::string_view text, std::string& reason) : text_(text), reason_(reason) {}

    std::optional<DiscSheet> Read() {
        // Every TOC sheet is read as big-endian samples; nothing in the file changes this.
        sheet_.bigEndian = true;
        if (!CheckText(text_, reason_) || !Tokenize() || !Header())
            return std::nullopt;
        while (at_ < tokens_.size())
            if (!Track())
                return std::nullopt;
        if (sheet_.tracks.empty()) {
            reason_ = Translate("DiscSheet", "в листе нет ни одной дорожки");
            return std::nullopt;
        }
        if (sheet_.dataFile.empty()) {
            reason_ = Translate("DiscSheet", "TOC не называет файла данных");
            return std::nullopt;
        }
        return std::move(sheet_);
    }

  private:
    bool Refuse(size_t line, const std::string& why) {
        reason_ = FormatText(Translate("DiscSheet", "строка %1: %2"), {std::to_string(line), why});
        return false;
    }
    bool RefuseHere(const std::string& why) {
        const size_t line =
            at_ < tokens_.size() ? tokens_[at_].line : (tokens_.empty() ? 1 : tokens_.back().line);
        return Refuse(line, why);
    }

    // Splits the text into words, quoted strings, braces, standalone colons and commas, dropping
    // blanks and // comments. A newline only advances the line count.
    bool Tokenize() {
        size_t line = 1;
        for (size_t i = 0; i < text_.size();) {
            const char c = text_[i];
            if (c == '\n') {
                ++line;
                ++i;
            } else if (IsBlank(c)) {
                ++i;
            } else if (c == '/' && i + 1 < text_.size() && text_[i + 1] == '/') {
                while (i < text_.size() && text_[i] != '\n')
                    ++i;
            } else if (c == '{' || c == '}' || c == ':' || c == ',') {
                const auto kind = c == '{'   ? TocToken::Open
                                  : c == '}' ? TocToken::Close
                                  : c == ':' ? TocToken::Colon
                                             : TocToken::Comma;
                tokens_.push_back({kind, std::string(1, c), line});
                ++i;
            } else if (c == '"') {
                std::string value;
                const size_t start = line;
                ++i;
                for (;;) {
                    // A string must close on the line where it opens.
                    if (i >= text_.size() || text_[i] == '\n')
                        return Refuse(start, Translate("DiscSheet", "кавычки не закрыты"));
                    if (text_[i] == '"')
                        break;
                    // Example: \303\251 gives the two bytes 0xC3 0xA9, \" gives a quote, and \12,
                    // with only two octal digits, gives the plain characters 1 and 2.
                    if (text_[i] == '\\' && i + 1 < text_.size() && text_[i + 1] != '\n') {
                        // \ooo is a byte in octal; any other character stands for itself.
                        size_t digits = 0;
                        int code = 0;
                        while (digits < 3 && i + 1 + digits < text_.size() &&
                               text_[i + 1 + digits] >= '0' && text_[i + 1 + digits] <= '7') {
                            code = code * 8 + (text_[i + 1 + digits] - '0');
                            ++digits;
                        }
                        // Three octal digits can reach 0777, so only the low byte is kept.
                        if (digits == 3) {
                            value += static_cast<char>(code & 0xFF);
                            i += 4;
                        } else {
                            value += text_[i + 1];
                            i += 2;
                        }
                        continue;
                    }
                    value += text_[i++];
                }
                ++i;
                tokens_.push_back({TocToken::String, std::move(value), start});
            } else {
                const size_t start = i;
                // A word ends at a blank, line break, quote, brace, comma or //. This keeps #2352
                // or 00:02:00 one word.
                while (i < text_.size() && !IsBlank(text_[i]) && text_[i] != '\n' &&
                       text_[i] != '"' && text_[i] != '{' && text_[i] != '}' && text_[i] != ',' &&
                       !(text_[i] == '/' && i + 1 < text_.size() && text_[i + 1] == '/')) {
                    // A colon inside a word belongs to a time (mm:ss:ff).
                    ++i;
                }
                tokens_.push_back(
                    {TocToken::Word, std::string(text_.substr(start, i - start)), line});
            }
        }
        return true;
    }

    bool AtWord(const char* word) const {
        return at_ < tokens_.size() && tokens_[at_].kind == TocToken::Word &&
               tokens_[at_].text == word;
    }
    bool AtKind(TocToken::Kind kind) const {
        return at_ < tokens_.size() && tokens_[at_].kind == kind;
    }

    // Before the first TRACK, accepts only disc-type words, a CATALOG string and a CD_TEXT block.
    // The disc type and catalog number are not stored.
    bool Header() {
        while (at_ < tokens_.size() && !AtWord("TRACK")) {
            if (AtWord("CD_DA") || AtWord("CD_ROM") || AtWord("CD_ROM_XA")) {
                ++at_;
            } else if (AtWord("CATALOG")) {
                ++at_;
                if (!AtKind(TocToken::String))
                    return RefuseHere(Translate("DiscSheet", "ожидается CATALOG \"номер\""));
                ++at_;
            } else if (AtWord("CD_TEXT")) {
                if (!CdText(sheet_.text.disc))
                    return false;
            } else {
                return RefuseHere(FormatText(Translate("DiscSheet", "неизвестное слово %1"),
                                             {tokens_[at_].text}));
            }
        }
        return true;
    }

    // CD_TEXT { [LANGUAGE_MAP { n : code ... }] LANGUAGE n { FIELD "text" | FIELD { bytes } ... }
    // ... } The first language block's TITLE and PERFORMER are kept.
    bool CdText(CdTextEntry& entry) {
        ++at_;
        if (!AtKind(TocToken::Open))
            return RefuseHere(Translate("DiscSheet", "после CD_TEXT ожидается {"));
        ++at_;
        bool firstLanguage = true;
        // AtKind is false past the end, so running out of tokens enters the loop and is refused by
        // the next check.
        while (!AtKind(TocToken::Close)) {
            if (at_ >= tokens_.size())
                return RefuseHere(Translate("DiscSheet", "блок CD_TEXT не закрыт"));
            if (AtWord("LANGUAGE_MAP")) {
                ++at_;
                if (!SkipBlock())
                    return false;
            } else if (AtWord("LANGUAGE")) {
                ++at_;
                // The LANGUAGE number is only checked, not kept.
                if (!AtKind(TocToken::Word) || !Number(tokens_[at_].text))
                    return RefuseHere(Translate("DiscSheet", "ожидается LANGUAGE номер {"));
                ++at_;
                if (!AtKind(TocToken::Open))
                    return RefuseHere(Translate("DiscSheet", "ожидается LANGUAGE номер {"));
                ++at_;
                while (!AtKind(TocToken::Close)) {
                    // Any non-word inside a LANGUAGE block, including the end of the tokens, is
                    // reported as an unclosed block.
                    if (!AtKind(TocToken::Word))
                        return RefuseHere(Translate("DiscSheet", "блок LANGUAGE не закрыт"));
                    const std::string field = tokens_[at_].text;
                    ++at_;
                    // A field given as { bytes } is skipped even in the first language, so only
                    // quoted texts are kept.
                    if (AtKind(TocToken::String)) {
                        if (firstLanguage && field == "TITLE")
                            entry.title = SheetText(tokens_[at_].text);
                        if (firstLanguage && field == "PERFORMER")
                            entry.performer = SheetText(tokens_[at_].text);
                        ++at_;
                    } else if (AtKind(TocToken::Open)) {
                        if (!SkipBlock())
                            return false;
                    } else {
                        return RefuseHere(FormatText(
                            Translate("DiscSheet", "после %1 ожидается текст"), {field}));
                    }
                }
                // Steps over the LANGUAGE block's closing brace.
                ++at_;
                firstLanguage = false;
            } else {
                return RefuseHere(FormatText(
                    Translate("DiscSheet", "неизвестное слово %1 в блоке CD_TEXT"), {Token()}));
            }
        }
        ++at_;
        return true;
    }

    // Empty past the end, so messages still get a value to show.
    std::string Token() const { return at_ < tokens_.size() ? tokens_[at_].text : std::string(); }

    // A { ... } block of words, numbers, colons and commas.
    bool SkipBlock() {
        if (!AtKind(TocToken::Open))
            return RefuseHere(Translate("DiscSheet", "ожидается {"));
        ++at_;
        while (!AtKind(TocToken::Close)) {
            // A nested { or a string is refused, so skipping needs no depth count.
            if (at_ >= tokens_.size() || AtKind(TocToken::Open) || AtKind(TocToken::String))
                return RefuseHere(Translate("DiscSheet", "блок { } не закрыт"));
            ++at_;
        }
        ++at_;
        return true;
    }

    // A time: mm:ss:ff, or a count of samples (588 a sector) that makes whole sectors.
    std::optional<int64_t> Time() {
        // Refusal goes through reason_ together with the empty result; the cursor stays on the bad
        // token.
        if (!AtKind(TocToken::Word)) {
            RefuseHere(Translate("DiscSheet", "ожидается время мм:сс:кк"));
            return std::nullopt;
        }
        const std::string& word = tokens_[at_].text;
        std::optional<int64_t> sectors = Msf(word);
        // Example: 00:02:00 gives 150 sectors, and 88200 samples also gives 150 (88200 / 588). 100
        // samples is not a whole sector and is refused.
        if (!sectors) {
            const auto samples = Number(word);
            if (samples && *samples % SamplesPerSector == 0 &&
                *samples / SamplesPerSector <= MaxSectors) {
                sectors = *samples / SamplesPerSector;
            } else {
                RefuseHere(FormatText(
                    Translate("DiscSheet",
                              "%1 — не время мм:сс:кк (или целое число секторов в сэмплах)"),
                    {word}));
                return std::nullopt;
            }
        }
        ++at_;
        return sectors;
    }

    // Peeks without moving the cursor or reporting anything. An MSF time or plain digits count as
    // a time, so an optional length is taken only when it is there.
    bool IsTime() const {
        return AtKind(TocToken::Word) && (Msf(tokens_[at_].text) || Number(tokens_[at_].text));
    }

    // #bytes: a byte offset into the file, in whole sectors.
    std::optional<int64_t> ByteOffset() {
        // Skips the leading '#'. With CdSectorBytes of 2352, #4704 is sector 2 and #100 is refused
        // as not a whole sector.
        const std::string& word = tokens_[at_].text;
        const auto bytes = Number(std::string_view(word).substr(1));
        if (!bytes || *bytes % CdSectorBytes != 0 || *bytes / CdSectorBytes > MaxSectors) {
            RefuseHere(FormatText(
                Translate("DiscSheet", "%1 — не смещение в целых секторах по 2352 байта"), {word}));
            return std::nullopt;
        }
        ++at_;
        return *bytes / CdSectorBytes;
    }

    bool Track() {
        if (!AtWord("TRACK"))
            return RefuseHere(
                FormatText(Translate("DiscSheet", "неизвестное слово %1"), {Token()}));
        const size_t line = tokens_[at_].line;
        ++at_;
        // Track number for messages. TocReader never sets firstTrack, so tracks are numbered on
        // from the DiscSheet's initial value, in file order.
        const std::string number = std::to_string(sheet_.firstTrack + sheet_.tracks.size());
        // At most 99 tracks: a hundredth TRACK is refused.
        if (sheet_.tracks.size() >= MaxTrack)
            return Refuse(line, Translate("DiscSheet", "больше 99 дорожек"));
        if (!AtKind(TocToken::Word))
            return Refuse(line, Translate("DiscSheet",
                                          "TRACK не называет известного режима (AUDIO, MODE1...)"));
        const std::string mode = tokens_[at_].text;
        static const char* const Modes[] = {"AUDIO",       "MODE0",          "MODE1",
                                            "MODE1_RAW",   "MODE2",          "MODE2_FORM1",
                                            "MODE2_FORM2", "MODE2_FORM_MIX", "MODE2_RAW"};
        if (std::none_of(std::begin(Modes), std::end(Modes),
                         [&mode](const char* known) { return mode == known; }))
            return Refuse(line, Translate("DiscSheet",
                                          "TRACK не называет известного режима (AUDIO, MODE1...)"));
        SheetTrack track;
        track.audio = mode == "AUDIO";
        // Of the known modes, only AUDIO and the two raw 2352-byte data modes are read; the rest
        // are refused by name.
        if (!track.audio && mode != "MODE1_RAW" && mode != "MODE2_RAW")
            return Refuse(
                line,
                FormatText(Translate("DiscSheet",
                                     "дорожка %1 в режиме %2: читаются только AUDIO и дорожки "
                                     "данных с секторами по 2352 байта"),
                           {number, mode}));
        ++at_;
        // An optional sub-channel mode word is stepped over and not kept.
        if (AtWord("RW") || AtWord("RW_RAW"))
            ++at_;
        // The text entry is added before the track's lines are read, so a CD_TEXT inside the track
        // fills back().
        sheet_.text.tracks.emplace_back();
        // Where the track's data is so far: its first sector and the sector after it.
        std::optional<int64_t> first;
        std::optional<int64_t> next;
        // Set once a part without a length runs to the end of the file; no part may follow it.
        bool toEnd = false;
        // The START time, counted from the track's first sector.
        std::optional<int64_t> startOffset;
        // Sectors of all parts with a given length so far.
        int64_t length = 0;
        while (at_ < tokens_.size() && !AtWord("TRACK")) {
            const TocToken& token = tokens_[at_];
            if (token.kind != TocToken::Word)
                return RefuseHere(
                    FormatText(Translate("DiscSheet", "неожиданное %1"), {token.text}));
            const std::string& word = token.text;
            if (word == "FILE" || word == "AUDIOFILE" || word == "DATAFILE") {
                ++at_;
                if (!AtKind(TocToken::String) || tokens_[at_].text.empty())
                    return RefuseHere(FormatText(
                        Translate("DiscSheet", "после %1 ожидается имя файла в кавычках"), {word}));
                const std::string file = tokens_[at_].text;
                ++at_;
                // The first file named sets the sheet's data file; every later one must name the
                // same file.
                if (sheet_.dataFile.empty())
                    sheet_.dataFile = file;
                else if (file != sheet_.dataFile)
                    return Refuse(
                        token.line,
                        Translate("DiscSheet",
                                  "образы TOC с несколькими файлами данных не поддерживаются"));
                int64_t offset = 0;
                // An optional #byte offset comes first, and for FILE and AUDIOFILE a start time is
                // added to it. With CdSectorBytes of 2352, FILE "d.bin" #2352 00:00:10 starts at
                // sector 1 + 10 = 11.
                if (AtKind(TocToken::Word) && tokens_[at_].text.front() == '#') {
                    const auto bytes = ByteOffset();
                    if (!bytes)
                        return false;
                    offset = *bytes;
                }
                if (word != "DATAFILE") {
                    const auto start = Time();
                    if (!start)
                        return false;
                    offset += *start;
                }
                // The part's length in sectors; 0 (also when none is given) means up to the end
                // of the file.
                int64_t sectors = 0;
                if (IsTime()) {
                    const std::optional<int64_t> time = Time();
                    if (!time)
                        return false;
                    sectors = *time;
                }
                // Parts must follow one another in the file. Nothing may come after a part that
                // ran to the end, and each part must start where the previous one ended. Example:
                // after a part at 0 of 100 sectors, a part at 100 passes and one at 120 is
                // refused.
                if (toEnd || (next && offset != *next))
                    return Refuse(
                        token.line,
                        FormatText(
                            Translate("DiscSheet",
                                      "части дорожки %1 не идут в файле данных одна за другой"),
                            {number}));
                if (!first)
                    first = offset;
                if (sectors > 0) {
                    next = offset + sectors;
                    length += sectors;
                    // Capping at MaxSectors keeps the later sums, and the int32_t casts in
                    // LayDiscSheet, in range.
                    if (*next > MaxSectors)
                        return Refuse(
                            token.line,
                            FormatText(Translate("DiscSheet", "дорожка %1 слишком длинная"),
                                       {number}));
                } else {
                    toEnd = true;
                }
            } else if (word == "START") {
                ++at_;
                // START without a time puts the start at the data read so far, making every
                // earlier part the pregap.
                int64_t start = length;
                if (IsTime()) {
                    const auto time = Time();
                    if (!time)
                        return false;
                    start = *time;
                }
                // Only one START is allowed. It may equal the length so far, since more parts can
                // follow; the check after the loop needs it to lie inside the data.
                if (startOffset || (!toEnd && start > length))
                    return Refuse(token.line,
                                  FormatText(Translate("DiscSheet",
                                                       "START дорожки %1 за пределами её данных"),
                                             {number}));
                startOffset = start;
            } else if (word == "PREGAP" || word == "INDEX") {
                ++at_;
                // PREGAP and INDEX times are only checked. The pregap comes from the data before
                // START.
                if (!Time())
                    return false;
            } else if (word == "SILENCE" || word == "ZERO") {
                return Refuse(
                    token.line,
                    FormatText(
                        Translate("DiscSheet", "%1: тишина не из файла данных не поддерживается"),
                        {word}));
            } else if (word == "FIFO") {
                return Refuse(token.line, Translate("DiscSheet", "FIFO не поддерживается"));
            } else if (word == "ISRC") {
                ++at_;
                if (!AtKind(TocToken::String))
                    return RefuseHere(Translate("DiscSheet", "ожидается ISRC \"код\""));
                ++at_;
            } else if (word == "NO") {
                ++at_;
                if (!AtWord("COPY") && !AtWord("PRE_EMPHASIS"))
                    return RefuseHere(
                        Translate("DiscSheet", "ожидается NO COPY или NO PRE_EMPHASIS"));
                ++at_;
            } else if (word == "COPY" || word == "PRE_EMPHASIS" || word == "TWO_CHANNEL_AUDIO" ||
                       word == "FOUR_CHANNEL_AUDIO") {
                ++at_;
            } else if (word == "CD_TEXT") {
                if (!CdText(sheet_.text.tracks.back()))
                    return false;
            } else {
                return RefuseHere(
                    FormatText(Translate("DiscSheet", "неизвестное слово %1"), {word}));
            }
        }
        if (!first)
            return Refuse(line, FormatText(Translate("DiscSheet", "у дорожки %1 нет файла данных"),
                                           {number}));
        // Example: parts of 150 and 1000 sectors with START at 150 sectors give length 1150 and a
        // start inside it. A START at 1150 would leave no audio and is refused.
        if (!toEnd && startOffset.value_or(0) >= length)
            return Refuse(
                line, FormatText(Translate("DiscSheet", "START дорожки %1 за пределами её данных"),
                                 {number}));
        // The pregap begins at the track's first data sector, and the start is START sectors
        // later: first 3000 with START 150 gives start 3150. An end is set only when every part
        // had a length.
        track.pregap = *first;
        track.start = *first + startOffset.value_or(0);
        if (!toEnd)
            track.end = next;
        sheet_.tracks.push_back(track);
        return true;
    }

    std::string_view text_;
    std::string& reason_;
    std::vector<TocToken> tokens_;
    // Index of the next token to read; it may equal tokens_.size() once everything is read.
    size_t at_ = 0;
    DiscSheet sheet_;
};

} // namespace

std::optional<DiscSheet> ReadCueSheet(std::string_view text, std::string& reason) {
    // Cleared first, so reason is empty whenever a sheet comes back.
    reason.clear();
    return CueReader(text, reason).Read();
}

std::optional<DiscSheet> ReadTocSheet(std::string_view text, std::string& reason) {
    reason.clear();
    return TocReader(text, reason).Read();
}

// Lays a sheet out against the real size of its data file. It checks numbering, order, and that
// every track fits in the data. It then ends each track at the next one's start, or at the next
// track's pregap when an audio track is followed by a data track.
std::optional<CdToc> LayDiscSheet(const DiscSheet& sheet, uint64_t dataBytes, std::string& reason) {
    reason.clear();
    // Counts whole sectors only, so a partial sector at the file's end is ignored: 2352 * 10 + 100
    // bytes gives 10 sectors when CdSectorBytes is 2352.
    const auto dataSectors = static_cast<int64_t>(dataBytes / CdSectorBytes);
    const auto& tracks = sheet.tracks;
    auto number = [&](size_t i) { return std::to_string(sheet.firstTrack + i); };
    // With firstTrack 98 and 3 tracks the last would be 100, so the sheet is refused.
    if (tracks.empty() || sheet.firstTrack < 1 || sheet.firstTrack + tracks.size() - 1 > MaxTrack) {
        reason = Translate("DiscSheet", "в листе нет дорожек с номерами от 1 до 99");
        return std::nullopt;
    }
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SheetTrack& t = tracks[i];
        if (i > 0) {
            const SheetTrack& before = tracks[i - 1];
            // Each track must start after the previous start, and its pregap must also begin after
            // the previous start. The previous track's given end must not run past this pregap.
            if (t.start <= before.start || t.pregap <= before.start ||
                (before.end && *before.end > t.pregap)) {
                reason = FormatText(
                    Translate("DiscSheet",
                              "дорожки %1 и %2 перекрываются: дорожка %2 начинается в %3, "
                              "дорожка %1 — в %4"),
                    {number(i - 1), number(i), MsfText(t.start), MsfText(before.start)});
                return std::nullopt;
            }
        }
        // Every start must lie inside the data. The three messages tell apart an empty file, one
        // shorter than a sector, and a file that is too short.
        if (t.start >= dataSectors) {
            if (dataBytes == 0)
                reason = Translate("DiscSheet", "образ короче своего листа: файл данных пуст");
            else if (dataSectors == 0)
                reason = FormatText(
                    Translate("DiscSheet",
                              "образ короче своего листа: в файле данных меньше одного сектора "
                              "(%1 байт)"),
                    {std::to_string(dataBytes)});
            else
                reason = FormatText(
                    Translate("DiscSheet",
                              "образ короче своего листа: дорожка %1 начинается в %2, а данные "
                              "кончаются в %3"),
                    {number(i), MsfText(t.start), MsfText(dataSectors)});
            return std::nullopt;
        }
        // A given end compares the track's whole data, from pregap to end, with the file's size.
        if (t.end && *t.end - t.pregap > dataSectors) {
            reason = FormatText(
                Translate("DiscSheet",
                          "образ короче своего листа: у дорожки %1 по листу %2 данных, а во всём "
                          "файле данных %3"),
                {number(i), MsfText(*t.end - t.pregap), MsfText(dataSectors)});
            return std::nullopt;
        }
    }
    // The lead-out is the last track's end when the sheet gives one, but never beyond the data: an
    // end at 40000 with 35000 data sectors gives 35000.
    const int64_t leadOut = std::min(tracks.back().end.value_or(dataSectors), dataSectors);
    std::vector<CdTocTrack> laid;
    for (size_t i = 0; i < tracks.size(); ++i) {
        const SheetTrack& t = tracks[i];
        int64_t end = leadOut;
        if (i + 1 < tracks.size()) {
            const SheetTrack& next = tracks[i + 1];
            // An audio track before a data track stops at the data track's pregap, so that gap is
            // not read as audio. Otherwise the next track's pregap stays in this track: with a
            // next pregap of 10000 and a start of 10150, this track ends at 10150.
            end = t.audio && !next.audio ? next.pregap : next.start;
        }
        // No track reaches past the data file.
        end = std::min(end, dataSectors);
        CdTocTrack track;
        track.firstSector = static_cast<int32_t>(t.start);
        track.audio = t.audio;
        // Also keeps the byte length below the failure answer 0xFFFFFFFF.
        track.sectors =
            static_cast<uint32_t>(std::clamp<int64_t>(end - t.start, 0, CdFailure / CdSectorBytes));
        laid.push_back(track);
    }
    // The lead-out is at least the last track's start, so it never comes before that track.
    return CdToc::FromTracks(std::move(laid), sheet.firstTrack,
                             static_cast<int32_t>(std::max(leadOut, tracks.back().start)));
}

// Writes the sheet back as a cue over binName, with only track numbers, modes and INDEX 00 and 01.
// Every data track is written as MODE1/2352, and CD-TEXT and given ends are left out. Example:
// track 1 with pregap 0 and start 150 writes TRACK 01 AUDIO, INDEX 00 00:00:00 and INDEX 01
// 00:02:00.
std::string CanonicalCueSheet(const DiscSheet& sheet, const std::string& binName) {
    std::string cue = "FILE \"" + binName + "\" BINARY\n";
    for (size_t i = 0; i < sheet.tracks.size(); ++i) {
        const SheetTrack& t = sheet.tracks[i];
        char number[8];
        std::snprintf(number, sizeof number, "%02u", static_cast<unsigned>(sheet.firstTrack + i));
        cue += std::string("  TRACK ") + number + (t.audio ? " AUDIO\n" : " MODE1/2352\n");
        // INDEX 00 is written only for a real pregap; TrackDone sets pregap equal to start when
        // the sheet had none.
        if (t.pregap < t.start)
            cue += "    INDEX 00 " + MsfText(t.pregap) + "\n";
        cue += "    INDEX 01 " + MsfText(t.start) + "\n";
    }
    return cue;
}
