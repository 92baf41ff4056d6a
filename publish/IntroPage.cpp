#include "publish/IntroPage.h"

#include "platform/Translate.h"
#include "tags/MadeFile.h"

#include <cstdio>
#include <string_view>

namespace {

// The page's one script: a track's link moves the intro's player to the track's chapter and plays
// it, and a player that starts pauses the others. It reads its numbers from data- attributes and
// holds no text of the disc, so its hash (in the page's Content-Security-Policy) never changes: a
// script that got into the page any other way does not run. Change a byte of it and the hash
// below must follow (the browser test fails otherwise):
//   printf %s "$script" | openssl dgst -sha256 -binary | base64
constexpr std::string_view PageScript =
    "document.addEventListener('click', function (e) {"
    " var link = e.target.closest('a[data-start]');"
    " if (!link) return;"
    " e.preventDefault();"
    " var player = document.getElementById('intro');"
    " player.currentTime = parseFloat(link.dataset.start);"
    " var started = player.play();"
    " if (started) started.catch(function () {});"
    " });"
    "document.addEventListener('play', function (e) {"
    " document.querySelectorAll('audio').forEach(function (other) {"
    " if (other !== e.target) other.pause();"
    " });"
    " }, true);";
constexpr std::string_view PageScriptHash = "sha256-b+zEBGJoxsTJ0Umv4WrLJPZA31Mqq3YoxnDRdwLLggA=";

// Readable on a phone and a desktop alike: the cover above the list on a narrow screen, beside it
// on a wide one; dark text on a light page, or the reverse when the system asks for dark.
constexpr std::string_view PageStyle =
    ":root{color-scheme:light dark;--bg:#f7f5f0;--fg:#1c1b19;--dim:#5b5852;--line:#dedad2;"
    "--hover:#ece8df;--accent:#7a3e12}"
    "@media (prefers-color-scheme:dark){:root{--bg:#17171a;--fg:#ecebe8;--dim:#a9a6a0;"
    "--line:#34343a;--hover:#24242a;--accent:#f0b27a}}"
    "*{box-sizing:border-box}"
    "body{margin:0;background:var(--bg);color:var(--fg);"
    "font:16px/1.45 system-ui,-apple-system,'Segoe UI',Roboto,'DejaVu Sans',sans-serif}"
    "main{max-width:980px;margin:0 auto;padding:24px 16px 40px;display:flex;flex-wrap:wrap;"
    "gap:28px;align-items:flex-start}"
    ".cover{flex:0 1 340px;margin:0}"
    ".cover img{display:block;width:100%;height:auto;border-radius:6px;"
    "box-shadow:0 2px 12px rgba(0,0,0,.25)}"
    ".disc{flex:1 1 380px;min-width:0}"
    "h1{font-size:1.7rem;line-height:1.2;margin:0 0 .2em;overflow-wrap:anywhere}"
    ".performer{margin:0 0 1em;color:var(--dim);font-size:1.1rem;overflow-wrap:anywhere}"
    "audio{display:block;width:100%}"
    ".video{display:inline-block;margin-top:.8em;color:var(--accent)}"
    "h2{font-size:1.1rem;margin:1.6em 0 .4em}"
    "ol{list-style:none;margin:0;padding:0}"
    "li{border-top:1px solid var(--line);padding:.45em .3em}"
    "li:last-child{border-bottom:1px solid var(--line)}"
    "li a{display:flex;gap:.7em;align-items:baseline;color:inherit;text-decoration:none;"
    "border-radius:4px}"
    "li a:hover,li a:focus-visible{background:var(--hover)}"
    ".num,.time{color:var(--dim);font-variant-numeric:tabular-nums}"
    ".num{min-width:2ch;text-align:right}"
    ".name{flex:1;min-width:0;overflow-wrap:anywhere}"
    ".by{display:block;color:var(--dim);font-size:.9em}"
    ".preview{display:flex;align-items:center;gap:.6em;margin:.3em 0 0 calc(2ch + .7em)}"
    ".preview span{color:var(--dim);font-size:.85em}"
    ".preview audio{flex:1;min-width:0;height:34px}";

// Text for an element's content or a quoted attribute: the five characters that could end either
// or start markup are written as references.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A file name beside the page as a relative URL: every byte but the unreserved ones and an inner
// '/' percent-encoded (UTF-8 bytes one by one), so '#', '?', '%', ':' and spaces stay part of the
// name and the result can be neither another scheme nor another host. Escape it for an attribute
// afterwards like any text.
std::string FileUrl(std::string_view name) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || (byte == '/' && i > 0);
        if (plain) {
            out += static_cast<char>(byte);
        } else {
            out += '%';
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        }
    }
    return out;
}

std::string Attribute(std::string_view text) {
    return "\"" + Escape(text) + "\"";
}

std::string SrcAttribute(std::string_view name) {
    return Attribute(FileUrl(name));
}

// "m:ss" of a place in the intro, to the nearest second.
std::string Place(uint64_t frame) {
    const uint64_t seconds = (frame + IntroFramesPerSecond / 2) / IntroFramesPerSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// Seconds of a place with the millisecond, as the script reads them ("83.125").
std::string Seconds(uint64_t frame) {
    const uint32_t ms = TIntroInfo::Milliseconds(frame);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u", ms / 1000, ms % 1000);
    return text;
}

// At most limit bytes of text, cut before a whole UTF-8 character and marked with an ellipsis.
std::string Shortened(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end) + "…";
}

} // namespace

std::string IntroPageHtml(const TIntroInfo& info, const TPageFiles& files) {
    const std::string heading =
        info.album.empty() ? Translate("IntroPage", "Интро диска") : info.album;
    const std::string title = info.performer.empty() ? heading : heading + " — " + info.performer;
    const auto& segments = info.Segments();

    std::string list; // "1. title; 2. title / performer; ..." for the link previews
    for (const TIntroSegment& segment : segments) {
        if (!list.empty())
            list += "; ";
        list += std::to_string(segment.trackNumber) + ". " + TIntroInfo::SegmentName(segment);
    }

    std::string page;
    page.reserve(8192);
    //: The page's language, as a language code (BCP 47) of the language these texts are in.
    const std::string language = Translate("IntroPage", "ru");
    page += "<!DOCTYPE html>\n<html lang=" + Attribute(language) + ">\n<head>\n";
    page += "<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // The program's mark: a later job replaces this page, never a page of the user's.
    page += std::string(PageGeneratorMark) + "\n";
    page += "<meta http-equiv=\"Content-Security-Policy\" content=\"script-src '";
    page += PageScriptHash;
    page += "'; object-src 'none'; base-uri 'none'; form-action 'none'; connect-src 'none'; "
            "frame-src 'none'; font-src 'none'\">\n";
    page += "<title>" + Escape(title) + "</title>\n";
    page +=
        "<!-- The links below (og:audio, og:image, twitter:image, the players and the cover) are"
        " relative to this page: it does not know where it will be hosted, and sits beside"
        " the files it links to. -->\n";
    page += "<meta property=\"og:title\" content=" + Attribute(title) + ">\n";
    page += "<meta property=\"og:type\" content=\"music.album\">\n";
    page += "<meta property=\"og:audio\" content=" + SrcAttribute(files.intro) + ">\n";
    page += "<meta property=\"og:audio:type\" content=" + Attribute(files.introMime) + ">\n";
    if (!files.cover.empty())
        page += "<meta property=\"og:image\" content=" + SrcAttribute(files.cover) + ">\n";
    if (!list.empty())
        page +=
            "<meta property=\"og:description\" content=" + Attribute(Shortened(list, 280)) + ">\n";
    page += "<meta name=\"twitter:card\" content=\"summary\">\n";
    page += "<meta name=\"twitter:title\" content=" + Attribute(title) + ">\n";
    if (!files.cover.empty())
        page += "<meta name=\"twitter:image\" content=" + SrcAttribute(files.cover) + ">\n";
    page += "<style>";
    page += PageStyle;
    page += "</style>\n</head>\n<body>\n<main>\n";

    if (!files.cover.empty())
        page += "<figure class=\"cover\"><img src=" + SrcAttribute(files.cover) +
                " alt=" + Attribute(Translate("IntroPage", "Обложка")) + "></figure>\n";

    page += "<section class=\"disc\">\n<h1>" + Escape(heading) + "</h1>\n";
    if (!info.performer.empty())
        page += "<p class=\"performer\">" + Escape(info.performer) + "</p>\n";
    page += "<audio id=\"intro\" controls preload=\"metadata\"><source src=" +
            SrcAttribute(files.intro) + " type=" + Attribute(files.introMime) + "></audio>\n";
    if (!files.video.empty())
        page += "<a class=\"video\" href=" + SrcAttribute(files.video) + ">" +
                Escape(Translate("IntroPage", "Смотреть видео")) + "</a>\n";

    page += "<h2>" + Escape(Translate("IntroPage", "Треки")) + "</h2>\n<ol>\n";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const TIntroSegment& segment = segments[i];
        const std::string& performer =
            segment.performer.empty() ? info.performer : segment.performer;
        // Without the script the link still opens the intro at the chapter (a media fragment).
        page +=
            "<li><a href=" + Attribute(FileUrl(files.intro) + "#t=" + Seconds(segment.startFrame)) +
            " data-start=\"" + Seconds(segment.startFrame) + "\">";
        page += "<span class=\"num\">" + std::to_string(segment.trackNumber) + "</span>";
        page += "<span class=\"name\">" + Escape(segment.title);
        if (!performer.empty())
            page += "<span class=\"by\">" + Escape(performer) + "</span>";
        page += "</span><span class=\"time\">" + Place(segment.startFrame) + "</span></a>";
        if (i < files.previews.size() && !files.previews[i].empty())
            page += "<div class=\"preview\"><span>" + Escape(Translate("IntroPage", "Превью")) +
                    "</span><audio controls preload=\"metadata\" src=" +
                    SrcAttribute(files.previews[i]) + " aria-label=" +
                    Attribute(FormatText(Translate("IntroPage", "Превью: %1"), {segment.title})) +
                    "></audio></div>";
        page += "</li>\n";
    }
    page += "</ol>\n</section>\n</main>\n<script>";
    page += PageScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}
