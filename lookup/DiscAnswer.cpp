#include "lookup/DiscAnswer.h"

#include "platform/TitleText.h"
#include "platform/Translate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Json = nlohmann::json;

// A disc has at most 99 tracks; more in one medium is not an answer about this disc.
constexpr size_t MaxTracks = 99;
// Deeper nesting than any answer of the service has is refused while it is read.
constexpr int MaxDepth = 64;

struct TTooDeep {};

// The member of an object, or null when it is missing or the value is no object.
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// A string member, or empty when it is missing or not a string.
std::string Text(const Json& object, const char* key) {
    const Json* value = Member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A whole-number member within 1..99, else 0.
int Position(const Json& object) {
    const Json* value = Member(object, "position");
    if (value == nullptr || !value->is_number())
        return 0;
    const double number = value->get<double>();
    return number >= 1 && number <= static_cast<double>(MaxTracks) && std::floor(number) == number
               ? static_cast<int>(number)
               : 0;
}

// "name joinphrase name joinphrase…" of an artist-credit array; empty when it is not one.
std::string ArtistCredit(const Json* credit) {
    if (credit == nullptr || !credit->is_array()) {
        return {};
    }
    std::string joined;
    for (const Json& part : *credit) {
        if (!part.is_object()) {
            return {};
        }
        std::string name = Text(part, "name");
        if (name.empty()) {
            if (const Json* artist = Member(part, "artist"))
                name = Text(*artist, "name");
        }
        joined += name + Text(part, "joinphrase");
        if (joined.size() > 16 * MaxTitleChars) {
            break;
        }
    }
    return CleanTitle(joined);
}

// True when one of the medium's discs has this ID.
bool HoldsDisc(const Json& medium, std::string_view discId) {
    const Json* discs = Member(medium, "discs");
    if (discs == nullptr || !discs->is_array()) {
        return false;
    }
    return std::any_of(discs->begin(), discs->end(),
                       [&](const Json& disc) { return Text(disc, "id") == discId; });
}

// The first medium of the release that holds the disc, or null.
const Json* MediumOf(const Json& release, std::string_view discId) {
    const Json* media = Member(release, "media");
    if (media == nullptr || !media->is_array()) {
        return nullptr;
    }
    for (const Json& medium : *media) {
        if (HoldsDisc(medium, discId)) {
            return &medium;
        }
    }
    return nullptr;
}

// Tracks of the medium in the order of their positions when these are 1..n, else as listed.
std::optional<std::vector<TTrackTitle>> Tracks(const Json& medium, const std::string& releaseArtist,
                                               std::string& problem) {
    const Json* list = Member(medium, "tracks");
    if (list == nullptr || !list->is_array() || list->empty()) {
        problem = Translate("TitleLookup", "в релизе нет дорожек этого диска");
        return std::nullopt;
    }
    if (list->size() > MaxTracks) {
        problem = Translate("TitleLookup", "в релизе больше дорожек, чем может быть на диске");
        return std::nullopt;
    }
    const size_t count = list->size();
    std::vector<TTrackTitle> titles(count);
    std::vector<bool> placed(count, false);
    bool byPosition = true;
    for (const Json& track : *list) {
        const int p = Position(track);
        if (p < 1 || static_cast<size_t>(p) > count || placed[static_cast<size_t>(p - 1)]) {
            byPosition = false;
            break;
        }
        placed[static_cast<size_t>(p - 1)] = true;
    }
    const Json none = Json::object();
    for (size_t i = 0; i < count; ++i) {
        const Json& track = (*list)[i].is_object() ? (*list)[i] : none;
        const Json* recording = Member(track, "recording");
        const Json& record = recording && recording->is_object() ? *recording : none;
        TTrackTitle title;
        title.title = CleanTitle(Text(track, "title"));
        if (title.title.empty()) {
            title.title = CleanTitle(Text(record, "title"));
        }
        title.artist = ArtistCredit(Member(track, "artist-credit"));
        if (title.artist.empty()) {
            title.artist = ArtistCredit(Member(record, "artist-credit"));
        }
        if (title.artist.empty()) {
            title.artist = releaseArtist;
        }
        const size_t slot = byPosition ? static_cast<size_t>(Position(track) - 1) : i;
        titles[slot] = std::move(title);
    }
    return titles;
}

} // namespace

TDiscAnswer ReadDiscAnswer(std::string_view json, std::string_view discId) {
    TDiscAnswer answer;
    if (json.size() > MaxAnswerBytes) {
        answer.problem = Translate("TitleLookup", "ответ слишком велик");
        return answer;
    }
    Json document;
    try {
        document = Json::parse(json.begin(), json.end(), [](int depth, Json::parse_event_t, Json&) {
            if (depth > MaxDepth)
                throw TTooDeep{};
            return true;
        });
    } catch (const TTooDeep&) {
        answer.problem =
            FormatText(Translate("TitleLookup", "ответ — не JSON (вложенность больше %1)"),
                       {std::to_string(MaxDepth)});
        return answer;
    } catch (const Json::parse_error& error) {
        answer.problem = FormatText(Translate("TitleLookup", "ответ — не JSON (ошибка в байте %1)"),
                                    {std::to_string(error.byte)});
        return answer;
    } catch (const Json::exception&) {
        answer.problem =
            Translate("TitleLookup", "ответ — не JSON (число вне допустимых пределов)");
        return answer;
    }
    if (!document.is_object()) {
        answer.problem = Translate("TitleLookup", "ответ — не объект JSON");
        return answer;
    }
    const Json* releases = Member(document, "releases");
    if (releases == nullptr || !releases->is_array()) {
        answer.problem = Translate("TitleLookup", "в ответе нет ни одного релиза");
        return answer;
    }
    const Json* chosenRelease = nullptr;
    const Json* chosenMedium = nullptr;
    for (const Json& release : *releases) {
        if (const Json* medium = MediumOf(release, discId)) {
            ++answer.matchingReleases;
            if (chosenRelease == nullptr) {
                chosenRelease = &release;
                chosenMedium = medium;
            }
        }
    }
    if (chosenRelease == nullptr) {
        answer.problem = Translate("TitleLookup", "ни один релиз в ответе не содержит этот диск");
        return answer;
    }
    TDiscTitles titles;
    titles.album = CleanTitle(Text(*chosenRelease, "title"));
    titles.artist = ArtistCredit(Member(*chosenRelease, "artist-credit"));
    titles.releaseId = CleanTitle(Text(*chosenRelease, "id"));
    std::optional<std::vector<TTrackTitle>> tracks =
        Tracks(*chosenMedium, titles.artist, answer.problem);
    if (!tracks) {
        return answer;
    }
    titles.tracks = std::move(*tracks);
    // Values of the wrong types read as empty: an answer of nothing but those names nothing.
    const bool named =
        !titles.album.empty() || !titles.artist.empty() ||
        std::any_of(titles.tracks.begin(), titles.tracks.end(), [](const TTrackTitle& track) {
            return !track.title.empty() || !track.artist.empty();
        });
    if (!named) {
        answer.problem = Translate("TitleLookup", "в ответе нет ни названия, ни исполнителя");
        return answer;
    }
    answer.titles = std::move(titles);
    return answer;
}
