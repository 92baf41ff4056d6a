#pragma once
// The window's language. The texts in the code and the forms are Russian; other languages come
// from translation catalogues (translations/vozodaz_<lang>.ts, built into the program and
// installed beside it).

#include <string>

// The language the window uses for the locale's message language (MessageLanguage()): "ru" for
// Russian and for no language at all (unset, C, POSIX), else "en".
std::string WindowLanguage(const std::string& messageLanguage);

// Installs the translations of language, replacing those installed before: for "en" the
// program's English catalogue, for "ru" Qt's own Russian texts (standard buttons and dialogs).
// Also points the Qt-free layers' translation hook (platform/Translate.h) at Qt. Needs a
// QCoreApplication; call it before the forms are created.
void SetWindowLanguage(const std::string& language);
