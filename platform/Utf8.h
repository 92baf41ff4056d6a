#pragma once
// UTF-8, one character at a time.

#include <cstddef>
#include <string>
#include <string_view>

struct TUtf8Char {
    char32_t code;
    size_t length; // bytes; 0 when the bytes are no well-formed sequence
};

// The character at text[at]. Length 0 (and code 0) for a byte that does not begin a well-formed
// sequence: a stray continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short.
TUtf8Char DecodeUtf8(std::string_view text, size_t at);

// Appends a character (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code);
