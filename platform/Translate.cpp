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
