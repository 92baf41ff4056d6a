#include "lookup/DiscAnswer.h"

#include "lookup/TitleText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace {

// A disc has at most 99 tracks; more in one medium is not an answer about this disc.
constexpr qsizetype MaxTracks = 99;

std::string Clean(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return CleanTitle(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// A string member, or empty when it is missing or not a string.
QString Text(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// "name joinphrase name joinphrase…" of an artist-credit array; empty when it is not one.
std::string ArtistCredit(const QJsonValue& credit) {
    if (!credit.isArray()) {
        return {};
    }
    QString joined;
    for (const QJsonValue& entry : credit.toArray()) {
        if (!entry.isObject()) {
            return {};
        }
        const QJsonObject part = entry.toObject();
        QString name = Text(part, "name");
        if (name.isEmpty() && part.value(QLatin1String("artist")).isObject()) {
            name = Text(part.value(QLatin1String("artist")).toObject(), "name");
        }
        joined += name + Text(part, "joinphrase");
        if (joined.size() > static_cast<qsizetype>(4 * MaxTitleChars)) {
            break;
        }
    }
    return Clean(joined);
}

// True when one of the medium's discs has this ID.
bool HoldsDisc(const QJsonObject& medium, const QString& discId) {
    const QJsonValue discs = medium.value(QLatin1String("discs"));
    if (!discs.isArray()) {
        return false;
    }
    for (const QJsonValue& disc : discs.toArray()) {
        if (disc.isObject() && Text(disc.toObject(), "id") == discId) {
            return true;
        }
    }
    return false;
}

// The first medium of the release that holds the disc, or null.
std::optional<QJsonObject> MediumOf(const QJsonValue& release, const QString& discId) {
    if (!release.isObject()) {
        return std::nullopt;
    }
    const QJsonValue media = release.toObject().value(QLatin1String("media"));
    if (!media.isArray()) {
        return std::nullopt;
    }
    for (const QJsonValue& medium : media.toArray()) {
        if (medium.isObject() && HoldsDisc(medium.toObject(), discId)) {
            return medium.toObject();
        }
    }
    return std::nullopt;
}

// Tracks of the medium in the order of their positions when these are 1..n, else as listed.
std::optional<std::vector<TTrackTitle>>
Tracks(const QJsonObject& medium, const std::string& releaseArtist, std::string& problem) {
    const QJsonValue list = medium.value(QLatin1String("tracks"));
    if (!list.isArray() || list.toArray().isEmpty()) {
        problem = "the release lists no tracks for this disc";
        return std::nullopt;
    }
    const QJsonArray tracks = list.toArray();
    if (tracks.size() > MaxTracks) {
        problem = "the release lists more tracks than a disc can hold";
        return std::nullopt;
    }
    std::vector<TTrackTitle> titles(static_cast<size_t>(tracks.size()));
    std::vector<bool> placed(titles.size(), false);
    bool byPosition = true;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QJsonValue position = tracks[i].isObject()
                                        ? tracks[i].toObject().value(QLatin1String("position"))
                                        : QJsonValue();
        const int p = position.isDouble() ? position.toInt(0) : 0;
        if (p < 1 || p > tracks.size() || placed[static_cast<size_t>(p - 1)]) {
            byPosition = false;
            break;
        }
        placed[static_cast<size_t>(p - 1)] = true;
    }
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const QJsonObject track = tracks[i].isObject() ? tracks[i].toObject() : QJsonObject();
        const QJsonObject recording = track.value(QLatin1String("recording")).toObject();
        TTrackTitle title;
        title.title = Clean(Text(track, "title"));
        if (title.title.empty()) {
            title.title = Clean(Text(recording, "title"));
        }
        title.artist = ArtistCredit(track.value(QLatin1String("artist-credit")));
        if (title.artist.empty()) {
            title.artist = ArtistCredit(recording.value(QLatin1String("artist-credit")));
        }
        if (title.artist.empty()) {
            title.artist = releaseArtist;
        }
        const size_t slot =
            byPosition ? static_cast<size_t>(track.value(QLatin1String("position")).toInt() - 1)
                       : static_cast<size_t>(i);
        titles[slot] = std::move(title);
    }
    return titles;
}

} // namespace

TDiscAnswer ReadDiscAnswer(std::string_view json, std::string_view discId) {
    TDiscAnswer answer;
    if (json.size() > MaxAnswerBytes) {
        answer.problem = "the answer is too large";
        return answer;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError) {
        answer.problem = "the answer is not valid JSON (" + error.errorString().toStdString() + ")";
        return answer;
    }
    if (!document.isObject()) {
        answer.problem = "the answer is not a JSON object";
        return answer;
    }
    const QJsonValue releases = document.object().value(QLatin1String("releases"));
    if (!releases.isArray()) {
        answer.problem = "the answer names no release";
        return answer;
    }
    const QString id = QString::fromUtf8(discId.data(), static_cast<qsizetype>(discId.size()));
    std::optional<QJsonObject> chosenRelease;
    std::optional<QJsonObject> chosenMedium;
    for (const QJsonValue& release : releases.toArray()) {
        if (std::optional<QJsonObject> medium = MediumOf(release, id)) {
            ++answer.matchingReleases;
            if (!chosenRelease) {
                chosenRelease = release.toObject();
                chosenMedium = std::move(medium);
            }
        }
    }
    if (!chosenRelease) {
        answer.problem = "no release in the answer holds this disc";
        return answer;
    }
    TDiscTitles titles;
    titles.album = Clean(Text(*chosenRelease, "title"));
    titles.artist = ArtistCredit(chosenRelease->value(QLatin1String("artist-credit")));
    titles.releaseId = Clean(Text(*chosenRelease, "id"));
    std::optional<std::vector<TTrackTitle>> tracks =
        Tracks(*chosenMedium, titles.artist, answer.problem);
    if (!tracks) {
        return answer;
    }
    titles.tracks = std::move(*tracks);
    answer.titles = std::move(titles);
    return answer;
}
