#include "lookup/TitleText.h"

#include <QList>
#include <QString>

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
    const QList<uint> codes =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    std::u32string kept;
    bool pendingSpace = false;
    for (const uint code : codes) {
        const auto c = static_cast<char32_t>(code);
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
    const QByteArray out =
        QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size())).toUtf8();
    return std::string(out.constData(), static_cast<size_t>(out.size()));
}
