#pragma once
// The one way the Qt-free layers have their texts translated (job labels, job errors): they pass
// each text through Translate with the name of their unit as context, and the front end decides
// what comes back. The window program points the hook at Qt's translation system, the command
// line at its own catalogue; by default a text comes back as written. The texts are extracted
// for the translators by lupdate, which is told that Translate(context, text) translates.

#include <functional>
#include <initializer_list>
#include <string>

using TTranslator = std::function<std::string(const char* context, const char* text)>;

// The current hook's translation of text (UTF-8), or text itself without a hook.
std::string Translate(const char* context, const char* text);
// Installs a hook (an empty function restores the default) and returns the previous one.
TTranslator SetTranslator(TTranslator translator);

// The pattern with %1 ... %9 replaced by the arguments, in one pass (an argument's own '%' is
// kept); a number without its argument stays as it is. Translated texts that take values are
// written this way, since another language may want them in another order.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> args);

// The language the user's locale asks messages to be in, from LC_ALL, else LC_MESSAGES, else
// LANG (the first one set and not empty): its language code ("ru", "en", "de"...), or "" when
// none is set or the locale is C or POSIX.
std::string MessageLanguage();

// Marks a text for the translators where it is defined (a constant) and leaves it as it is; the
// code that shows it passes it through Translate with the same context.
#define TR_NOOP(context, text) text
