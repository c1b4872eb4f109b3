#pragma once
#include <cstddef>
#include <cstdint>

// Small text helpers used across the program.

// Stores value into n consecutive 16-bit words (screen cells, masks).
void fill_words(uint16_t* words, uint16_t value, size_t n);

// Writes value in decimal, right-aligned to end at buffer[width - 1], with a
// terminating zero at buffer[width] and a minus sign before the digits when
// negative. With a fill character (non-zero) the positions before the sign
// or first digit are filled with it. Returns where the text starts: the sign
// or first digit, or buffer when filled. A value that does not fit in width
// shows as width '*' (a cut number would read as another one).
char* format_number(char* buffer, int32_t value, int16_t width, char fill);
// The same for an unsigned value, without sign or fill.
char* format_unsigned(char* buffer, uint32_t value, int16_t width);

// Makes the text exactly length characters long: blanks appended to a
// shorter one, a longer one cut. The buffer holds length + 1 bytes.
void pad_blanks(char* text, size_t length);
