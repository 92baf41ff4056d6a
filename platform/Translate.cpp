#include "platform/Translate.h"

#include <cstdlib>
#include <utility>

namespace {
TTranslator& CurrentTranslator() {
    static TTranslator translator;
    return translator;
}
} // namespace

std::string Translate(const char* context, const char* text) {
    if (const TTranslator& translator = CurrentTranslator())
        return translator(context, text);
    return text;
}

TTranslator SetTranslator(TTranslator translator) {
    return std::exchange(CurrentTranslator(), std::move(translator));
}

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args) {
    std::string text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const auto index = static_cast<size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && index < args.size()) {
            text += *(args.begin() + index);
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

std::string MessageLanguage() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && value[0] != '\0') {
            locale = value;
            break;
        }
    }
    // language[_territory][.codeset][@modifier]
    locale = locale.substr(0, locale.find_first_of("_.@"));
    if (locale == "C" || locale == "POSIX")
        return "";
    return locale;
}
