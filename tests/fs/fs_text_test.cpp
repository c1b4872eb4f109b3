// The small text helpers: numbers in fixed fields, padding, word fills.

#include "fs/fs_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

struct number_case {
    int32_t value;
    int16_t width;
    char fill;
    const char* field;  // buffer[0 .. width), '#' where nothing is written
    int start;          // where the returned text starts
};

TEST(format_number, writes_right_aligned_and_returns_the_start) {
    const number_case cases[] = {
        {42, 5, 0, "###42", 3},
        {42, 5, '0', "00042", 0},
        {-42, 5, 0, "##-42", 2},
        // Only the places before the sign are filled.
        {-42, 5, '0', "00-42", 0},
        {-42, 5, ' ', "  -42", 0},
        {0, 3, 0, "##0", 2},
        {0, 1, 0, "0", 0},
        {12345, 5, 0, "12345", 0},
        {12345, 5, '0', "12345", 0},
        {-1234, 5, 0, "-1234", 0},
        {INT32_MAX, 10, 0, "2147483647", 0},
        {INT32_MIN, 11, 0, "-2147483648", 0},
        // A field too narrow never shows another number.
        {123456, 5, 0, "*****", 0},
        {-12345, 5, '0', "*****", 0},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " width " << c.width << " fill " << int(c.fill));
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        char* start = format_number(buffer, c.value, c.width, c.fill);
        EXPECT_EQ(start - buffer, c.start);
        EXPECT_EQ(std::string(buffer, c.width), c.field);
        EXPECT_EQ(buffer[c.width], 0);
        EXPECT_EQ(buffer[c.width + 1], '#') << "nothing is written past the terminator";
    }
}

TEST(format_unsigned, takes_the_value_as_unsigned) {
    const struct {
        uint32_t value;
        int16_t width;
        const char* field;
        int start;
    } cases[] = {
        {42, 5, "###42", 3},
        {0xFFFFFFFFu, 10, "4294967295", 0},
        {0, 2, "#0", 1},
        {100000, 5, "*****", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        char* start = format_unsigned(buffer, c.value, c.width);
        EXPECT_EQ(start - buffer, c.start);
        EXPECT_EQ(std::string(buffer, c.width), c.field);
        EXPECT_EQ(buffer[c.width], 0);
    }
}

TEST(pad_blanks, pads_and_cuts_to_the_length) {
    const struct {
        const char* text;
        size_t length;
        const char* result;
    } cases[] = {
        {"abc", 5, "abc  "},
        {"abc", 3, "abc"},
        {"abcdef", 3, "abc"},
        {"", 2, "  "},
        {"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        char buffer[16] = {};
        std::strcpy(buffer, c.text);
        pad_blanks(buffer, c.length);
        EXPECT_STREQ(buffer, c.result);
    }
}

TEST(fill_words, fills_exactly_n_words) {
    uint16_t words[6] = {1, 1, 1, 1, 1, 1};
    fill_words(words + 1, 0x1E41, 4);
    EXPECT_EQ(words[0], 1);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(words[i], 0x1E41);
    EXPECT_EQ(words[5], 1);
    fill_words(words, 7, 0);
    EXPECT_EQ(words[0], 1);
}

}  // namespace
