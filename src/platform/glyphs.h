#pragma once
#include <cstdint>
#include <string_view>

// Code page 437 is the editor's character set; the terminal speaks Unicode.
// Every cell character goes through these tables, control codes included, so
// no byte of text ever reaches the terminal raw.

// UTF-8 form of each code page 437 character (0x00 shows as a blank).
std::string_view cp437_utf8(uint8_t ch);

// Stand-in for terminals outside a UTF-8 locale: printable ASCII only.
char cp437_ascii(uint8_t ch);

// Unicode code point of a code page 437 character.
uint32_t cp437_to_unicode(uint8_t ch);

// Code page 437 character for a code point, or -1 when it has none.
int unicode_to_cp437(uint32_t cp);
