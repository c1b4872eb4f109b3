// Runs of the engine over the current sheet: the whole sheet in both
// directions, each block mode in both directions, replacing with and
// without the delete-only bit, the line limit, and a randomized comparison
// with a plain reference search.

#include <gtest/gtest.h>

#include <random>

#include "search/search_util.h"

namespace {

using namespace search_test;

// Test rows and the reference search below use the same two bits, so both sides read a given
// option value alike.
constexpr int16_t fold = search_ignore_case;
constexpr int16_t words = search_whole_words;

// One search without replacement. The block is optional, and its end is read by mode: Lines leaves
// out e's row, Columns includes e's row but not e's column, and Stream stops before e's column on
// e's row.
struct run_case {
    const char* name;
    lines text;
    pos from;
    int16_t direction;
    std::string pattern;
    int16_t options;
    std::optional<block_ends> block;
    std::optional<pos> want;  // none: nothing found, the cursor stays
};

// Twenty lines; "cat" stands at the column given for the line, if any.
lines cats(const std::vector<std::pair<int, int>>& where) {
    // Each line is 30 dots, and a cat overwrites three of them, so a column up to 27 keeps the
    // line at 30 characters. A column beyond 30 would make replace throw.
    lines t(20, std::string(30, '.'));
    for (auto [line, col] : where) t[size_t(line)].replace(size_t(col), 3, "cat");
    return t;
}

// The rows fix two rules that are easy to break: a match that begins exactly at the cursor counts
// in both directions, and a cursor outside the block does not narrow the search. The paired Stream
// rows show the right edge: a cat at column 3 ends at 6, so it is out with e at column 5 and in
// with e at column 6.
TEST(run_search, whole_sheet_and_blocks_in_both_directions) {
    const lines two = {"one cat", "xx", "two cat here"};
    const lines around_block = cats({{9, 0}, {10, 25}, {11, 2}, {12, 0}});
    const lines columns = cats({{4, 8}, {5, 18}, {6, 12}, {7, 12}, {9, 12}});
    const std::vector<run_case> cases = {
        {"forward from the start", two, {0, 0}, 1, "cat", 0, {}, pos{0, 4}},
        {"forward: a match at the cursor is found", two, {0, 4}, 1, "cat", 0, {}, pos{0, 4}},
        {"forward: past the first", two, {0, 5}, 1, "cat", 0, {}, pos{2, 4}},
        {"forward: nothing after the last", two, {2, 5}, 1, "cat", 0, {}, std::nullopt},
        {"forward: a cursor past the line's end", two, {1, 40}, 1, "cat", 0, {}, pos{2, 4}},
        {"no wrap-around at the end", two, {2, 5}, 1, "one", 0, {}, std::nullopt},
        {"backward from the end", two, {2, 11}, -1, "cat", 0, {}, pos{2, 4}},
        {"backward: a match beginning at the cursor", two, {2, 4}, -1, "cat", 0, {}, pos{2, 4}},
        {"backward: one that ends past the cursor", two, {2, 5}, -1, "cat here", 0, {}, pos{2, 4}},
        {"backward: the lines above in full", two, {2, 3}, -1, "cat", 0, {}, pos{0, 4}},
        {"backward: none before", two, {0, 3}, -1, "cat", 0, {}, std::nullopt},
        {"folding over lines", two, {0, 5}, 1, "CAT", fold, {}, pos{2, 4}},
        {"a direction of 0 finds nothing", two, {0, 0}, 0, "cat", 0, {}, std::nullopt},
        {"Lines 10 to 12: not line 9", around_block, {0, 0}, 1, "cat", 0, block_ends{block_lines, {10, 0}, {12, 0}},
         pos{10, 25}},
        {"Lines 10 to 12: the whole of line 10 from the cursor", around_block, {10, 3}, 1, "cat", 0,
         block_ends{block_lines, {10, 5}, {12, 0}}, pos{10, 25}},
        {"Lines 10 to 12 backward: not line 12", around_block, {19, 0}, -1, "cat", 0,
         block_ends{block_lines, {10, 0}, {12, 0}}, pos{11, 2}},
        {"Lines 10 to 12 backward from inside", around_block, {11, 1}, -1, "cat", 0,
         block_ends{block_lines, {10, 0}, {12, 0}}, pos{10, 25}},
        {"Columns (4,10)-(8,20): only wholly inside", columns, {0, 0}, 1, "cat", 0,
         block_ends{block_columns, {4, 10}, {8, 20}}, pos{6, 12}},
        {"Columns backward: the last line inside", columns, {19, 0}, -1, "cat", 0,
         block_ends{block_columns, {4, 10}, {8, 20}}, pos{7, 12}},
        {"Columns: the block's last line counts", cats({{8, 17}}), {0, 0}, 1, "cat", 0,
         block_ends{block_columns, {4, 10}, {8, 20}}, pos{8, 17}},
        {"Columns: a match ending at column 20 is out", cats({{8, 18}}), {0, 0}, 1, "cat", 0,
         block_ends{block_columns, {4, 10}, {8, 20}}, std::nullopt},
        {"Columns: the left edge is a word start", {"xcat"}, {0, 0}, 1, "cat", words,
         block_ends{block_columns, {0, 1}, {0, 4}}, pos{0, 1}},
        {"Stream: from b's column on its line", cats({{3, 2}, {3, 10}}), {0, 0}, 1, "cat", 0,
         block_ends{block_stream, {3, 5}, {6, 0}}, pos{3, 10}},
        {"Stream: up to e's column less one on its line", cats({{6, 3}}), {0, 0}, 1, "cat", 0,
         block_ends{block_stream, {3, 5}, {6, 5}}, std::nullopt},
        {"Stream: e's line to its column", cats({{6, 3}}), {0, 0}, 1, "cat", 0,
         block_ends{block_stream, {3, 5}, {6, 6}}, pos{6, 3}},
        {"Stream: e at column 0 leaves its line out", cats({{6, 0}}), {0, 0}, 1, "cat", 0,
         block_ends{block_stream, {3, 5}, {6, 0}}, std::nullopt},
        {"Stream backward from after the block", cats({{3, 10}, {5, 1}, {6, 20}}), {19, 0}, -1, "cat", 0,
         block_ends{block_stream, {3, 5}, {6, 5}}, pos{5, 1}},
        {"Stream on one line", {"cat cat cat"}, {0, 0}, 1, "cat", 0, block_ends{block_stream, {0, 2}, {0, 7}},
         pos{0, 4}},
    };
    // The editor is started once for the table, and each row sets its own sheet text, so a row
    // needs nothing from the one before it.
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const run_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(c.text);
            // The null replacement makes this a plain search, which stops at its first match; that
            // is why found is 0 or 1 below.
            const run_outcome r = engine_run(c.pattern, nullptr, c.from, c.direction, c.options, c.block);
            // A failed search must leave the cursor exactly where it began. The continue also
            // keeps the lines below from reading an empty want.
            if (!c.want) {
                EXPECT_EQ(r.found, 0);
                EXPECT_EQ(r.at, c.from);
                continue;
            }
            EXPECT_EQ(r.found, 1);
            EXPECT_EQ(r.at, *c.want);
            // The end lies on the match's own row, one column past its last character: "cat" at
            // column 4 ends at 7.
            EXPECT_EQ(r.end, (pos{c.want->row, int16_t(c.want->col + c.pattern.size())}));
        }
    });
}

// Found and replaced are kept apart because a match whose replacement is refused counts as found
// but not as replaced. The rows here are small enough for 16 bits.
struct replace_case {
    const char* name;
    lines text;
    pos from;
    int16_t direction;
    std::string pattern, replacement;
    int16_t options;
    std::optional<block_ends> block;
    lines want;
    uint16_t found;
    uint16_t replaced;
};

// Replaced text must not be searched again: "aaa" with a turned into aa gives six letters from
// three matches, where rereading would keep finding new ones. In the last row the first a becomes
// bb and pushes the next a from column 1 to column 2. The block still ends before column 2, so the
// run stops after one replacement and leaves "bbaaa".
TEST(run_search, replacing_without_questions) {
    const std::vector<replace_case> cases = {
        {"a with aa over aaa: never re-read", {"aaa"}, {0, 0}, 1, "a", "aa", 0, {}, {"aaaaaa"}, 3, 3},
        {"backward a with aa", {"aaa"}, {0, 2}, -1, "a", "aa", 0, {}, {"aaaaaa"}, 3, 3},
        {"over lines from the cursor", {"ab ab", "ab"}, {0, 1}, 1, "ab", "X", 0, {}, {"ab X", "X"}, 2, 2},
        {"backward over lines to the cursor", {"ab ab", "ab"}, {1, 0}, -1, "ab", "X", 0, {}, {"X X", "X"}, 3, 3},
        {"folded", {"Ab aB"}, {0, 0}, 1, "ab", "x", fold, {}, {"x x"}, 2, 2},
        {"delete-only drops the match", {"a-b-c"}, {0, 0}, 1, "-", "zz", search_delete_only, {}, {"abc"}, 2, 2},
        {"delete-only backward", {"a--b"}, {0, 9}, -1, "-", "zz", search_delete_only, {}, {"ab"}, 2, 2},
        {"inside a Columns block only", {"aaaa", "aaaa", "aaaa"}, {0, 0}, 1, "a", "b", 0,
         block_ends{block_columns, {0, 1}, {1, 3}}, {"abba", "abba", "aaaa"}, 4, 4},
        {"a longer replacement in a Columns block: the block's columns stay", {"aaaa"}, {0, 0}, 1, "a", "bb", 0,
         block_ends{block_columns, {0, 0}, {0, 2}}, {"bbaaa"}, 1, 1},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const replace_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(c.text);
            // Setting the text may itself mark the sheet as changed. Clearing the mark here ties
            // the last check of the loop to the replacements.
            current_sheet()->modified = 0;
            const run_outcome r = engine_run(c.pattern, c.replacement.c_str(), c.from, c.direction, c.options, c.block);
            EXPECT_EQ(text(), c.want);
            EXPECT_EQ(r.found, c.found);
            EXPECT_EQ(search_replace_count(), c.replaced);
            EXPECT_NE(current_sheet()->modified, 0);
        }
    });
}

// More matches than 16 bits can count: every one is found, replaced and
// reported.
TEST(run_search, counts_past_65535_matches) {
    // The count is chosen to show a narrow counter: 70000 held in 16 bits would wrap to 4464.
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(lines(70000, "ab"));
        const run_outcome r = engine_run("a", "x", {0, 0}, 1, 0);
        EXPECT_EQ(r.found, 70000u);
        EXPECT_EQ(search_replace_count(), 70000u);
        EXPECT_EQ(text().back(), "xb");
    });
}

// A replacement that would make the line pass the line limit is refused
// for that match alone, with the bell; the run goes on to the next line.
TEST(run_search, a_replacement_past_the_line_limit_is_refused_and_the_run_goes_on) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // The line is one character below the limit. Turning a into xyz adds two, which would end
        // one past the limit, so this match must be refused.
        const std::string full = "a" + std::string(size_t(max_line_length) - 2, '.');  // one short
        set_sheet_text({full, "a"});
        // The bell count keeps running, so the checks compare it with this starting value instead
        // of zero.
        const uint64_t before = bells();
        const run_outcome r = engine_run("a", "xyz", {0, 0}, 1, 0);
        EXPECT_EQ(bells(), before + 1);
        EXPECT_EQ(text(), (lines{full, "xyz"}));
        EXPECT_EQ(r.found, 2);
        EXPECT_EQ(search_replace_count(), 1) << "the refused match does not count";

        // A replacement that fits once the match is gone is made, though the
        // line could not take the replacement and the match at once.
        const std::string at_limit = "abc" + std::string(size_t(max_line_length) - 3, '.');
        // The line is already at the limit, and three characters replace three, so its length does
        // not change. Code that inserted the replacement before removing the match would need
        // three more characters and would refuse it. The bell count must therefore stay at the one
        // ring from the first part.
        set_sheet_text({at_limit});
        engine_run("abc", "xyz", {0, 0}, 1, 0);
        EXPECT_EQ(text(), (lines{"xyz" + at_limit.substr(3)}));
        EXPECT_EQ(bells(), before + 1);
    });
}

// The reference: every match start in reading order that the rules allow,
// from scratch, cell by cell.
bool ref_word(const std::string& s, int64_t i) {
    // Positions before the start and past the end are not word characters, so the edges of a line
    // act as word boundaries without a special case in the caller.
    return i >= 0 && i < int64_t(s.size()) && is_search_word_char(uint8_t(s[size_t(i)]));
}

// The left edge comes in as a parameter because the word rule needs it; the right edge of a block
// is the caller's business. Here the pattern need only fit in the line.
bool ref_match_at(const std::string& s, int32_t i, int32_t left, const std::string& p, int16_t options) {
    if (i + int32_t(p.size()) > int32_t(s.size())) return false;
    for (size_t k = 0; k < p.size(); ++k) {
        char a = s[size_t(i) + k], b = p[k];
        // In the C locale toupper changes a to z alone, so the bytes 0xE1 and 0xC1 in the random
        // alphabet stay different under folding. The cast to uint8_t is needed because a negative
        // char is not a valid argument to toupper.
        if (options & fold) {
            a = char(std::toupper(uint8_t(a)));
            b = char(std::toupper(uint8_t(b)));
        }
        if (a != b) return false;
    }
    // The two sides differ on purpose. On the left, the block's edge is a word start whatever
    // stands before it: in "xcat" with left 1, cat matches. On the right, the character after the
    // match is looked up in the whole line, even when it lies outside the block.
    if (options & words) {
        if (i > left && ref_word(s, i - 1)) return false;
        if (ref_word(s, i + int64_t(p.size()))) return false;
    }
    return true;
}

// [left, right) of the line inside the block, or left >= right.
std::pair<int32_t, int32_t> ref_span(int32_t line, int32_t len, const block_ends& b) {
    // For Columns and Stream only the right end is cut to the line's length. A line of 5
    // characters under columns 10 to 20 gives {10, 5}, and the caller's loop then makes no step,
    // as no match can end by column 5.
    switch (b.mode) {
    case block_lines:
        return line >= b.b.row && line < b.e.row ? std::pair{0, len} : std::pair{0, 0};
    case block_columns:
        if (line < b.b.row || line > b.e.row) return {0, 0};
        return {b.b.col, std::min<int32_t>(b.e.col, len)};
    default: {
        if (line < b.b.row || line > b.e.row) return {0, 0};
        const int32_t l = line == b.b.row ? b.b.col : 0;
        const int32_t r = line == b.e.row ? std::min<int32_t>(b.e.col, len) : len;
        return {l, r};
    }
    }
}

// Gathers the matches of the whole sheet or block first and looks at the cursor afterwards. That
// is slow but leaves little to get wrong, which is what a yardstick for the engine needs. The list
// is in reading order because lines and columns both run upwards, and the two loops at the end
// rely on that order.
std::optional<pos> reference(const lines& t, const std::string& p, pos from, int16_t dir, int16_t options,
                             const std::optional<block_ends>& block) {
    std::vector<pos> all;
    for (int32_t line = 0; line < int32_t(t.size()); ++line) {
        const std::string& s = t[size_t(line)];
        const int32_t len = int32_t(s.size());
        auto [l, r] = block ? ref_span(line, len, *block) : std::pair<int32_t, int32_t>{0, len};
        for (int32_t i = l; i + int32_t(p.size()) <= r; ++i)
            if (ref_match_at(s, i, l, p, options)) all.push_back({line, int16_t(i)});
    }
    // Equality counts, so a match beginning at the cursor is accepted in both directions.
    const auto before_eq = [](pos a, pos b) { return a.row < b.row || (a.row == b.row && a.col <= b.col); };
    // The cursor matters only while it stands inside the block. From outside, even from below it
    // on a forward search, the result is the block's first match, or its last one when going
    // backward.
    bool from_p = true;
    if (block)
        from_p = inside_block({from.row, from.col}, {block->b.row, block->b.col}, {block->e.row, block->e.col},
                              block->mode);
    if (dir == 1) {
        for (pos m : all)
            if (!from_p || before_eq(from, m)) return m;
    } else {
        // Only the start of a match is compared with the cursor, so a backward match may reach
        // past it.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (!from_p || before_eq(*it, from)) return *it;
    }
    return std::nullopt;
}

// Each round sets up a random sheet, pattern, options, direction, cursor and, about half the time,
// a block, then asks engine and reference the same question.
TEST(run_search, agrees_with_a_plain_reference_search_on_random_text) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // The fixed seed gives the same rounds on every run, so the round number in a failure
        // message leads back to its case.
        std::mt19937 rng(16);
        // Few characters and short patterns make matches frequent. The set holds letters in both
        // cases, an underscore, a digit and two high bytes, so folding and word boundaries are
        // exercised too.
        const std::string alphabet = "aAb_1 .\xe1\xc1";
        // Yields 0 to n - 1. n must be above zero, which holds below because the sheet has at
        // least one line.
        const auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
        for (int round = 0; round < 400; ++round) {
            lines t(size_t(1 + pick(6)));
            for (std::string& s : t)
                for (int k = pick(14); k > 0; --k) s += alphabet[size_t(pick(int(alphabet.size())))];
            std::string p;
            for (int k = 1 + pick(3); k > 0; --k) p += alphabet[size_t(pick(int(alphabet.size())))];
            const int16_t options = int16_t((pick(2) ? fold : 0) | (pick(2) ? words : 0));
            const int16_t dir = pick(2) ? 1 : -1;
            // Columns run to 15 while lines have at most 13 characters, so some searches begin
            // past the end of their line.
            const pos from{pick(int(t.size())), int16_t(pick(16))};
            std::optional<block_ends> block;
            if (pick(2)) {
                // The end is filled in afterwards because its row is drawn from b's row down to
                // the last line, which keeps the ends in order.
                block_ends b{pick(3), {pick(int(t.size())), int16_t(pick(12))}, {0, 0}};
                b.e = {b.b.row + pick(int(t.size()) - b.b.row), int16_t(pick(14))};
                // These three repairs keep each block from being empty by its own mode's rule:
                // Columns needs e's column right of b's, Stream needs that only when both ends
                // share a row, and Lines needs e's row below b's. For Lines, e's row may thus be
                // one past the last line of the sheet, as its row is left out anyway.
                if (b.mode == block_columns && b.e.col <= b.b.col) b.e.col = int16_t(b.b.col + 1 + pick(4));
                if (b.mode == block_stream && b.e.row == b.b.row && b.e.col <= b.b.col) b.e.col = int16_t(b.b.col + 1);
                if (b.mode == block_lines && b.e.row == b.b.row) ++b.e.row;
                block = b;
            }
            SCOPED_TRACE("round " + std::to_string(round) + " pattern '" + p + "' options " +
                         std::to_string(options) + " dir " + std::to_string(dir));
            set_sheet_text(t);
            const run_outcome r = engine_run(p, nullptr, from, dir, options, block);
            const std::optional<pos> want = reference(t, p, from, dir, options, block);
            // Where nothing is expected, the found count is the only thing compared; the table
            // test above checks that the cursor stays.
            EXPECT_EQ(r.found, want ? 1u : 0u);
            if (want) {
                EXPECT_EQ(r.at, *want);
            }
        }
    });
}

}  // namespace
