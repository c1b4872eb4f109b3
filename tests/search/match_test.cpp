// Matching within one line: the first-character scan, folding of a-z only,
// the whole-word rule and the limits of the area, forward and backward.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/search.h"

namespace {

// The options are separate bits, so a row can join them with |, as words | fold does in the
// forward table.
constexpr int16_t fold = search_ignore_case;
constexpr int16_t words = search_whole_words;

// The limit stands last with a default far longer than the areas in both tables, so it bites only
// in rows that name one.
struct match_case {
    const char* name;
    std::string area;
    int32_t start;
    std::string pattern;
    int16_t options;
    int32_t want;  // match start, -1 for none
    int32_t limit = 10000;
};

// A row that expects nothing checks found alone. Otherwise ASSERT_TRUE leaves the whole function
// when a match is missing, because start and end would say nothing; the rows after it are then not
// run. The end is one past the match: "cd" wanted at 2 must end at 4.
void expect_cases(const std::vector<match_case>& cases, bool forward) {
    for (const match_case& c : cases) {
        SCOPED_TRACE(c.name);
        const match_result m = forward ? match_forward(c.area, c.start, c.pattern, c.limit, c.options)
                                       : match_backward(c.area, c.start, c.pattern, c.limit, c.options);
        if (c.want < 0) {
            EXPECT_FALSE(m.found) << "at " << m.start;
            continue;
        }
        ASSERT_TRUE(m.found);
        EXPECT_EQ(m.start, c.want);
        EXPECT_EQ(m.end, c.want + int32_t(c.pattern.size()));
    }
}

// The limit bounds where a match may end, not what the whole-word rule looks at: "bc" in "abcd"
// ends at 3 and fits limit 3, yet the d at 3 still rejects it. The row with [ and { is there
// because the two codes lie 0x20 apart, just like a capital and its small letter. In new rows,
// mind that a hex escape swallows following hex digits, so the letter after it must not be a to f.
TEST(match, forward) {
    expect_cases(
        {
            {"ab in abab from 0", "abab", 0, "ab", 0, 0},
            {"ab in abab from 1", "abab", 1, "ab", 0, 2},
            {"nothing past the last candidate", "abab", 3, "ab", 0, -1},
            {"a start past the area", "abab", 9, "ab", 0, -1},
            {"one character", "xyz", 0, "z", 0, 2},
            {"the first character many times before the match", "aaaaaab", 0, "ab", 0, 5},
            {"case counts without folding", "abc", 0, "ABC", 0, -1},
            {"ABC folds onto abc", "abc", 0, "ABC", fold, 0},
            {"ABC folds onto aBc", "xaBc", 0, "ABC", fold, 1},
            {"a lower-case pattern finds capitals", "xxABC", 0, "abc", fold, 2},
            {"the folded first letter: the earlier case wins", "Ab ab", 0, "ab", fold, 0},
            {"the folded first letter: the other case later", "aX Ab", 0, "ab", fold, 3},
            {"0xE4 never matches 0xC4", "x\xc4y", 0, "\xe4", fold, -1},
            {"0xC4 never matches 0xE4", "x\xe4y", 0, "\xc4", fold, -1},
            {"high bytes match themselves", "x\xe4y", 0, "\xe4y", fold, 1},
            {"[ is not folded onto {", "{", 0, "[", fold, -1},
            {"words: cat not in concat", "concat", 0, "cat", words, -1},
            {"words: cat not in cats", "cats", 0, "cat", words, -1},
            {"words: cat not in cat_", "cat_", 0, "cat", words, -1},
            {"words: cat in cat1 (digits are not word characters)", "cat1", 0, "cat", words, 0},
            {"words: cat at the end of a line", "the cat", 0, "cat", words, 4},
            {"words: 1cat", "1cat", 0, "cat", words, 1},
            {"words: the second one stands alone", "cats cat", 0, "cat", words, 5},
            {"words: one character", "ab a", 0, "a", words, 3},
            {"words: the area's first position is a word start", "cat", 0, "cat", words, 0},
            {"words and folding", "CATS Cat", 0, "cat", words | fold, 5},
            {"the limit: ends at it", "abcd", 0, "cd", 0, 2, 4},
            {"the limit: would end past it", "abcd", 0, "cd", 0, -1, 3},
            {"words: the character past the limit still counts", "abcd", 0, "bc", words, -1, 3},
            {"an empty pattern finds nothing", "abc", 0, "", 0, -1},
        },
        true);
}

// The start is the rightmost place where a match may begin, not where it must end. From 3 in
// "abab" the match at 2 counts although it ends at 4; with limit 3 that same match is too long and
// the one at 0 is found. In "cat concat cats" the search from 14 meets the cat at 11, followed by
// s, then the one at 7, preceded by n, and settles on 0.
TEST(match, backward) {
    expect_cases(
        {
            {"xy from 5 in xyxyxyxy", "xyxyxyxy", 5, "xy", 0, 4},
            {"xy from 4", "xyxyxyxy", 4, "xy", 0, 4},
            {"a match may end past the start", "abab", 3, "ab", 0, 2},
            {"far to the left, many first characters between", "abaaaaaaaaaa", 11, "ab", 0, 0},
            {"nothing left of it", "xxab", 1, "ab", 0, -1},
            {"folding", "ABC abc", 6, "abc", fold, 4},
            {"0xE4 against 0xC4", "\xc4", 0, "\xe4", fold, -1},
            {"words: skips cats and concat", "cat concat cats", 14, "cat", words, 0},
            {"words: cat1", "x cat1", 5, "cat", words, 2},
            {"the limit", "abab", 3, "ab", 0, 0, 3},
            {"a start past the area", "abab", 99, "ab", 0, 2},
        },
        false);
}

}  // namespace
