#pragma once
// The command line's language. Its own texts are written in English and speak Russian in a
// Russian locale; the texts of the job (written in Russian) speak English in any other locale.
// The catalogues are the translators' files (translations/*.ts), built into the program.

#include <string>

// Points the translation hook (platform/Translate.h) at the catalogue for the locale's message
// language (MessageLanguage()): "ru" gives Russian, anything else English.
void SetCliLanguage(const std::string& messageLanguage);
