#include "platform/TitleText.h"

#include "platform/Utf8.h"

#include <string>

namespace {

// Characters that would change how the surrounding text reads, or hide parts of it.
bool Invisible(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF ||
           (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF;
}

bool Space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x2028 ||
           c == 0x2029 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A);
}

} // namespace

std::string CleanTitle(std::string_view utf8) {
    std::u32string kept;
    bool pendingSpace = false;
    for (size_t at = 0; at < utf8.size();) {
        // A byte that begins no well-formed sequence is one U+FFFD.
        const TUtf8Char decoded = DecodeUtf8(utf8, at);
        const char32_t c = decoded.length > 0 ? decoded.code : U'\uFFFD';
        at += decoded.length > 0 ? decoded.length : 1;
        if (Space(c)) {
            pendingSpace = !kept.empty();
            continue;
        }
        if (Invisible(c)) {
            continue;
        }
        if (kept.size() + (pendingSpace ? 1 : 0) >= MaxTitleChars) {
            break;
        }
        if (pendingSpace) {
            kept.push_back(U' ');
            pendingSpace = false;
        }
        kept.push_back(c);
    }
    std::string out;
    for (const char32_t c : kept)
        AppendUtf8(out, c);
    return out;
}
