/*
 * Writes numbers as decimal text in fixed-width fields, and fills or pads buffers. Both formatters
 * place the terminator first, then share one digit writer that works back from the field's end and
 * gives up before touching the field, so that stars can go there instead.
 */
#include "fs/fs_text.h"

#include <cstring>

namespace {

// Writes the digits and sign ending at buffer[width - 1]; the start, or
// null when they do not fit.
char* put_digits(char* buffer, uint32_t magnitude, bool negative, int16_t width) {
    // Ten digits at most for 32 bits, plus the sign: 11 characters.
    char digits[12];
    int n = 0;
    // Runs at least once, so 0 yields a digit. Lowest digit first: -42 is held as 2, 4, '-' and
    // copied backwards.
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative) digits[n++] = '-';
    if (n > width) return nullptr;
    char* p = buffer + width;
    for (int i = 0; i < n; ++i) *--p = digits[i];
    return p;
}

char* overflow(char* buffer, int16_t width) {
    std::memset(buffer, '*', static_cast<size_t>(width));
    return buffer;
}

}  // namespace

void fill_words(uint16_t* words, uint16_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) words[i] = value;
}

char* format_number(char* buffer, int32_t value, int16_t width, char fill) {
    if (width < 0) width = 0;
    buffer[width] = 0;
    bool negative = value < 0;
    // The magnitude of INT32_MIN fits only unsigned.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* start = put_digits(buffer, magnitude, negative, width);
    if (!start) return overflow(buffer, width);
    if (fill == 0) return start;
    std::memset(buffer, fill, static_cast<size_t>(start - buffer));
    return buffer;
}

char* format_unsigned(char* buffer, uint32_t value, int16_t width) {
    if (width < 0) width = 0;
    buffer[width] = 0;
    char* start = put_digits(buffer, value, false, width);
    return start ? start : overflow(buffer, width);
}

void pad_blanks(char* text, size_t length) {
    // Looks at no more than length characters, so a longer text leaves nothing to fill and is cut
    // by the zero below.
    size_t len = strnlen(text, length);
    std::memset(text + len, ' ', length - len);
    text[length] = 0;
}
