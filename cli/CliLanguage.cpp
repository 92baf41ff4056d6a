#include "cli/CliLanguage.h"

#include "platform/Translate.h"

#include <map>
#include <string>
#include <utility>

namespace {

struct TCatalogueEntry {
    const char* context;
    const char* source;
    const char* translation;
};

// Russian for the command line's own texts.
const TCatalogueEntry RussianTexts[] = {
#include "catalogue_ru.inc"
};
// English for the texts the other layers write in Russian.
const TCatalogueEntry EnglishTexts[] = {
#include "catalogue_en.inc"
};

using TCatalogue = std::map<std::pair<std::string, std::string>, std::string>;

template <size_t N> TCatalogue Load(const TCatalogueEntry (&entries)[N]) {
    TCatalogue catalogue;
    for (const TCatalogueEntry& entry : entries)
        catalogue[{entry.context, entry.source}] = entry.translation;
    return catalogue;
}

} // namespace

void SetCliLanguage(const std::string& messageLanguage) {
    static const TCatalogue russian = Load(RussianTexts);
    static const TCatalogue english = Load(EnglishTexts);
    const TCatalogue& catalogue = messageLanguage == "ru" ? russian : english;
    SetTranslator([&catalogue](const char* context, const char* text) -> std::string {
        const auto found = catalogue.find({context, text});
        return found != catalogue.end() ? found->second : text;
    });
}
