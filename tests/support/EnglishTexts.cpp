// A layer's texts come back in English for every test of an executable that links this, as the
// command line gives them in an English locale, through the program's own English catalogue
// (translations/vozodaz_en.ts made into a table): a text missing from it shows as Russian.

#include "platform/Translate.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace {

struct CatalogueEntry {
    const char* context;
    const char* source;
    const char* translation;
};

const CatalogueEntry EnglishTexts[] = {
#include "catalogue_en.inc"
};

class EnglishTextsEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        static const auto catalogue = [] {
            std::map<std::pair<std::string, std::string>, std::string> texts;
            for (const CatalogueEntry& entry : EnglishTexts)
                texts[{entry.context, entry.source}] = entry.translation;
            return texts;
        }();
        SetTranslator([](const char* context, const char* text) -> std::string {
            const auto found = catalogue.find({context, text});
            return found != catalogue.end() ? found->second : text;
        });
    }
    void TearDown() override { SetTranslator({}); }
};

[[maybe_unused]] testing::Environment* const englishTexts =
    testing::AddGlobalTestEnvironment(new EnglishTextsEnvironment);

} // namespace
