/*
 * Reads a Nero image's layout from only the file's size and its final bytes. The footer at the
 * very end gives where the chunk chain starts; the chain is walked chunk by chunk up to END!, and
 * its one track list gives each track's byte range. A single Reader carries the state between
 * these steps: ReadFooter sets chainStart_ and footerStart_, ReadChunks fills tracks_, sessions_
 * and firstTrack_ through ReadChunk, and Layout checks the tracks against one another and the
 * chain before building the NrgLayout. A failed check writes its reason through Refuse and stops
 * the read.
 */
#include "cdaudio/drive/NrgImage.h"

#include "platform/Translate.h"

#include <algorithm>
#include <cctype>

namespace {

// Bytes of a raw sector; a track counts as audio only with sectors of this size.
constexpr uint64_t RawSector = 2352;
// The audio mode of a track in the DAO and ETN track lists.
constexpr uint32_t AudioMode = 7;
// The highest track count or number a track list may give.
constexpr size_t MaxTracks = 99;

// Reads `width` bytes at `at` as a big-endian number; callers check the bounds first. Example:
// bytes 00 00 01 02 with width 4 give 258.
uint64_t Be(std::span<const uint8_t> bytes, size_t at, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// Turns a chunk id into four characters, each unprintable byte becoming '?', which ReadChunks
// takes as a chunk with no name.
std::string IdText(uint32_t id) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<unsigned char>(id >> shift);
        text += std::isprint(c) ? static_cast<char>(c) : '?';
    }
    return text;
}

// Packs four characters the way Be reads them, so Id("END!") equals the id read from the bytes
// "END!" in the file.
constexpr uint32_t Id(const char (&text)[5]) {
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// A track as a track list gives it: its stretch of the file, pregap included.
struct ListedTrack {
    // File byte offsets: where the pregap starts, where the track proper starts, and the first
    // byte past it. ETN lists give no pregap, so there index0 equals index1.
    uint64_t index0 = 0;
    uint64_t index1 = 0;
    uint64_t end = 0;
    uint64_t sectorSize = 0;
    bool audio = false;
};

// Used once per read; tail_ is only a view and reason_ refers to the caller's string, so both must
// outlive it.
class Reader {
  public:
    Reader(uint64_t fileSize, std::span<const uint8_t> tail, std::string& reason)
        : fileSize_(fileSize), tail_(tail), reason_(reason) {}

    std::optional<NrgLayout> Read() {
        if (!ReadFooter() || !ReadChunks()) {
            return std::nullopt;
        }
        return Layout();
    }

  private:
    // Always returns false so that a check can return it directly; Layout calls it and returns
    // null itself.
    bool Refuse(const std::string& why) {
        reason_ = FormatText(Translate("NrgImage", "не читаемый образ Nero: %1"), {why});
        return false;
    }

    // The byte at file offset `offset` lies in the tail.
    uint64_t TailStart() const { return fileSize_ - tail_.size(); }

    // The tail must be exactly the file's last min(fileSize, NrgTailLimit) bytes, or every file
    // offset would map to the wrong byte. NER5 is tested first; its footer is 12 bytes (id, 64-bit
    // offset), NERO's is 8 (id, 32-bit offset). Example: a 1,000,000-byte file with a NERO footer
    // pointing at 990,000 gives footerStart_ 999,992, and the whole file is the tail, so TailStart
    // is 0.
    bool ReadFooter() {
        if (tail_.size() != std::min<uint64_t>(fileSize_, NrgTailLimit)) {
            return Refuse(Translate("NrgImage", "конец файла не читается"));
        }
        const size_t n = tail_.size();
        if (n >= 12 && Be(tail_, n - 12, 4) == Id("NER5")) {
            chainStart_ = Be(tail_, n - 8, 8);
            footerStart_ = fileSize_ - 12;
        } else if (n >= 8 && Be(tail_, n - 8, 4) == Id("NERO")) {
            chainStart_ = Be(tail_, n - 4, 4);
            footerStart_ = fileSize_ - 8;
        } else {
            return Refuse(Translate("NrgImage", "в конце нет подписи NERO или NER5"));
        }
        if (chainStart_ >= footerStart_) {
            return Refuse(Translate("NrgImage", "цепочка блоков начинается за концом файла"));
        }
        // Keeps the whole chain inside the tail, so every header and body read below indexes tail_
        // in range.
        if (chainStart_ < TailStart()) {
            return Refuse(Translate("NrgImage", "цепочка блоков больше 1 МиБ"));
        }
        return true;
    }

    // Walks 8-byte headers (id, 32-bit length) from chainStart_; each body must fit before the
    // footer, and the walk stops right after END!.
    bool ReadChunks() {
        uint64_t at = chainStart_;
        bool ended = false;
        while (at < footerStart_) {
            if (footerStart_ - at < 8) {
                return Refuse(Translate("NrgImage", "заголовок блока обрезан подписью"));
            }
            // Cannot underflow: at never drops below chainStart_, which is at least TailStart.
            const size_t header = static_cast<size_t>(at - TailStart());
            const auto id = static_cast<uint32_t>(Be(tail_, header, 4));
            const uint64_t length = Be(tail_, header + 4, 4);
            const std::string name = IdText(id);
            if (name.find('?') != std::string::npos) {
                return Refuse(FormatText(Translate("NrgImage", "у блока по смещению %1 нет имени"),
                                         {std::to_string(at)}));
            }
            // Compared this way round because the test above guarantees at least 8 bytes remain,
            // whereas at + 8 + length could overflow.
            if (length > footerStart_ - at - 8) {
                return Refuse(FormatText(
                    Translate("NrgImage", "блок %1 выходит за конец цепочки блоков"), {name}));
            }
            const std::span<const uint8_t> body = tail_.subspan(header + 8, length);
            if (!ReadChunk(id, name, body)) {
                return false;
            }
            // Even an empty chunk advances by 8, so the loop always ends.
            at += 8 + length;
            if (id == Id("END!")) {
                ended = true;
                break;
            }
        }
        if (!ended) {
            return Refuse(Translate("NrgImage", "в цепочке блоков нет блока END!"));
        }
        // END! must be the last thing before the footer.
        if (at != footerStart_) {
            return Refuse(Translate("NrgImage", "за блоком END! есть байты"));
        }
        return true;
    }

    // CUES/CUEX and CDTX are only checked for size, their contents are not used; each SINF counts
    // a session; a footer id inside the chain is refused.
    bool ReadChunk(uint32_t id, const std::string& name, std::span<const uint8_t> body) {
        if (id == Id("CUES") || id == Id("CUEX")) {
            if (body.size() % 8 != 0) {
                return Refuse(FormatText(
                    Translate("NrgImage", "блок %1 не список 8-байтовых точек"), {name}));
            }
        } else if (id == Id("DAOI") || id == Id("DAOX")) {
            // DAOX gives 8-byte offsets, DAOI 4-byte ones.
            return ReadDao(name, body, id == Id("DAOX") ? 8 : 4);
        } else if (id == Id("ETNF") || id == Id("ETN2")) {
            return ReadEtn(name, body, id == Id("ETN2"));
        } else if (id == Id("SINF") || id == Id("MTYP")) {
            if (body.size() != 4) {
                return Refuse(
                    FormatText(Translate("NrgImage", "блок %1 не длиной 4 байта"), {name}));
            }
            if (id == Id("SINF")) {
                ++sessions_;
            }
        } else if (id == Id("CDTX")) {
            if (body.empty() || body.size() % 18 != 0) {
                return Refuse(
                    Translate("NrgImage", "блок CDTX не список 18-байтовых пакетов CD-TEXT"));
            }
        } else if (id == Id("END!")) {
            if (!body.empty()) {
                return Refuse(Translate("NrgImage", "блок END! не пуст"));
            }
        } else if (id == Id("NERO") || id == Id("NER5")) {
            return Refuse(Translate("NrgImage", "подпись стоит внутри цепочки блоков"));
        }
        // Other chunks (disc information and the like) carry nothing the layout needs.
        return true;
    }

    // Any second track list (DAO or ETN) is refused. A 22-byte head holds the first and last track
    // numbers at bytes 20 and 21; each entry has its sector size at 12, mode at 14, then the three
    // offsets from 18. Example: DAOI with tracks 1 to 3 has 30-byte entries, so the body must be
    // 22 + 90 = 112 bytes.
    bool ReadDao(const std::string& name, std::span<const uint8_t> body, size_t width) {
        if (!tracks_.empty()) {
            return Refuse(Translate("NrgImage", "больше одного списка дорожек"));
        }
        constexpr size_t Head = 22;
        const size_t entry = 18 + 3 * width;
        if (body.size() < Head) {
            return Refuse(FormatText(Translate("NrgImage", "блок %1 слишком короткий"), {name}));
        }
        const unsigned first = body[20];
        const unsigned last = body[21];
        if (first < 1 || last > MaxTracks || first > last) {
            return Refuse(FormatText(Translate("NrgImage", "блок %1 называет дорожки с %2 по %3"),
                                     {name, std::to_string(first), std::to_string(last)}));
        }
        firstTrack_ = first;
        const size_t count = last - first + 1;
        if (body.size() != Head + count * entry) {
            return Refuse(FormatText(Translate("NrgImage", "в блоке %1 нет %2 дорожек"),
                                     {name, std::to_string(count)}));
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t at = Head + i * entry;
            ListedTrack track;
            track.sectorSize = Be(body, at + 12, 2);
            // Only a raw-sized sector in the audio mode counts as audio.
            track.audio = track.sectorSize == RawSector && body[at + 14] == AudioMode;
            track.index0 = Be(body, at + 18, width);
            track.index1 = Be(body, at + 18 + width, width);
            track.end = Be(body, at + 18 + 2 * width, width);
            tracks_.push_back(track);
        }
        return true;
    }

    // Entries are 20 bytes (ETNF) or 32 (ETN2): offset, length, then a 4-byte mode that fixes the
    // sector size; the remaining bytes are not read. firstTrack_ stays 1 for these lists.
    bool ReadEtn(const std::string& name, std::span<const uint8_t> body, bool wide) {
        if (!tracks_.empty()) {
            return Refuse(Translate("NrgImage", "больше одного списка дорожек"));
        }
        const size_t entry = wide ? 32 : 20;
        if (body.empty() || body.size() % entry != 0 || body.size() / entry > MaxTracks) {
            return Refuse(
                FormatText(Translate("NrgImage", "блок %1 не список от 1 до 99 дорожек"), {name}));
        }
        for (size_t at = 0; at < body.size(); at += entry) {
            const size_t width = wide ? 8 : 4;
            ListedTrack track;
            track.index0 = Be(body, at, width);
            const uint64_t length = Be(body, at + width, width);
            const auto mode = static_cast<uint32_t>(Be(body, at + 2 * width, 4));
            switch (mode) {
            case AudioMode:
                track.sectorSize = RawSector;
                track.audio = true;
                break;
            case 0:
            case 2:
                track.sectorSize = 2048;
                break;
            case 3:
            case 6:
            case 0x20:
                track.sectorSize = 2336;
                break;
            default:
                return Refuse(FormatText(Translate("NrgImage", "у дорожки %1 неизвестный режим %2"),
                                         {std::to_string(at / entry + 1), std::to_string(mode)}));
            }
            // Refuses an end offset that would wrap around 64 bits.
            if (track.index0 > UINT64_MAX - length) {
                return Refuse(FormatText(Translate("NrgImage", "дорожка %1 слишком длинная"),
                                         {std::to_string(at / entry + 1)}));
            }
            track.index1 = track.index0;
            track.end = track.index0 + length;
            tracks_.push_back(track);
        }
        return true;
    }

    // Refusals come in this order: no list, more than one session, then per track in file order,
    // then no audio at all.
    std::optional<NrgLayout> Layout() {
        if (tracks_.empty()) {
            Refuse(Translate("NrgImage", "нет списка дорожек (DAOI, DAOX, ETNF или ETN2)"));
            return std::nullopt;
        }
        if (sessions_ > 1) {
            Refuse(Translate("NrgImage", "образы больше чем с одной сессией не поддерживаются"));
            return std::nullopt;
        }
        uint64_t previousEnd = 0;
        for (size_t i = 0; i < tracks_.size(); ++i) {
            const ListedTrack& t = tracks_[i];
            const std::string which = std::to_string(i + 1);
            // DAO lists give the sector size directly, so it is checked here for them too.
            if (t.sectorSize != RawSector && t.sectorSize != 2048 && t.sectorSize != 2336) {
                Refuse(FormatText(Translate("NrgImage", "у дорожки %1 секторы по %2 байт"),
                                  {which, std::to_string(t.sectorSize)}));
                return std::nullopt;
            }
            // Tracks must follow each other in the file without overlapping, each with index0 ≤
            // index1 ≤ end.
            if (t.index0 < previousEnd || t.index0 > t.index1 || t.index1 > t.end) {
                Refuse(FormatText(
                    Translate(
                        "NrgImage",
                        "дорожка %1 перекрывает предыдущую или кончается раньше, чем начинается"),
                    {which}));
                return std::nullopt;
            }
            // Track data must stop before the chunk chain starts.
            if (t.end > chainStart_) {
                Refuse(FormatText(Translate("NrgImage", "дорожка %1 заходит в цепочку блоков"),
                                  {which}));
                return std::nullopt;
            }
            if ((t.index1 - t.index0) % t.sectorSize != 0 ||
                (t.end - t.index1) % t.sectorSize != 0) {
                Refuse(FormatText(Translate("NrgImage", "дорожка %1 не из целого числа секторов"),
                                  {which}));
                return std::nullopt;
            }
            previousEnd = t.end;
        }
        if (std::none_of(tracks_.begin(), tracks_.end(),
                         [](const ListedTrack& t) { return t.audio; })) {
            Refuse(Translate("NrgImage", "в нём нет звуковых дорожек"));
            return std::nullopt;
        }
        NrgLayout layout;
        layout.firstTrack = firstTrack_;
        for (size_t i = 0; i < tracks_.size(); ++i) {
            const ListedTrack& t = tracks_[i];
            NrgTrack track;
            track.offset = t.index1;
            track.audio = t.audio;
            // Counts sectors from index 1 only; the pregap before it is not part of this track.
            // With the cap below, a track is at most 1,826,091 sectors (0xFFFFFFFF / 2352).
            uint64_t sectors = (t.end - t.index1) / t.sectorSize;
            // An audio track runs on through the next audio track's pregap, as on a disc.
            if (t.audio && i + 1 < tracks_.size() && tracks_[i + 1].audio &&
                tracks_[i + 1].index0 == t.end) {
                // Example: the next audio track starts its 352,800-byte pregap exactly where this
                // one ends, so 150 sectors are added here while offset stays at index 1.
                sectors += (tracks_[i + 1].index1 - tracks_[i + 1].index0) / RawSector;
            }
            // Also keeps the byte length below the failure answer 0xFFFFFFFF.
            track.sectors =
                static_cast<uint32_t>(std::min<uint64_t>(sectors, 0xFFFFFFFFu / RawSector));
            layout.tracks.push_back(track);
        }
        return layout;
    }

    uint64_t fileSize_;
    std::span<const uint8_t> tail_;
    std::string& reason_;
    // File offsets of the chain's first chunk and of the footer.
    uint64_t chainStart_ = 0;
    uint64_t footerStart_ = 0;
    int sessions_ = 0;
    unsigned firstTrack_ = 1;
    std::vector<ListedTrack> tracks_;
};

} // namespace

// Clears the reason first, so it is empty whenever a layout is returned.
std::optional<NrgLayout> ReadNrgLayout(uint64_t fileSize, std::span<const uint8_t> tail,
                                       std::string& reason) {
    reason.clear();
    return Reader(fileSize, tail, reason).Read();
}
