#include "lookup/TitleText.h"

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

// The characters of UTF-8 text; every byte that does not begin a well-formed sequence (overlong,
// a surrogate, past U+10FFFF, cut short) is one U+FFFD.
std::u32string Decode(std::string_view utf8) {
    std::u32string codes;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80   ? 1
                              : lead < 0xC2 ? 0
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                              : lead < 0xF5 ? 4
                                            : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && i + length <= utf8.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        valid = valid && !(length == 3 && code < 0x800) && !(length == 4 && code < 0x10000) &&
                !(code >= 0xD800 && code <= 0xDFFF) && code <= 0x10FFFF;
        codes.push_back(valid ? code : U'\uFFFD');
        i += valid ? length : 1;
    }
    return codes;
}

void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string CleanTitle(std::string_view utf8) {
    std::u32string kept;
    bool pendingSpace = false;
    for (const char32_t c : Decode(utf8)) {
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
        Encode(c, out);
    return out;
}
