// Random blocks on random text in each mode: Copy gives the text the block
// covers, Zap takes exactly that text out, and pasting the scrap back at
// the block's start gives the original text again.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>

#include "block/block.h"
#include "block/block_ops.h"
#include "support/editor.h"
#include "support/modal.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

using text_test::lines;

// Line ends go between lines only, so "ab" and "c" give "ab\nc" with none at the end. That lets
// split() turn the result back into the same lines, as long as there is at least one.
std::string joined(const lines& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) s += (i ? "\n" : "") + t[i];
    return s;
}

// Starts with one empty line, so an empty string gives one empty line, not an empty list, and
// "a\n" gives "a" and an empty line.
lines split(const std::string& s) {
    lines out(1);
    for (char c : s) {
        if (c == '\n')
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

// Index of p in joined(t): each line above counts its length plus one for the line end. In "ab",
// "c" the position (1, 1) gives 3 + 1 = 4.
size_t offset(const lines& t, block_pos p) {
    size_t o = 0;
    for (int32_t i = 0; i < p.line; ++i) o += t[size_t(i)].size() + 1;
    return o + size_t(p.col);
}

void cursor_to(block_pos p) {
    mark* m = mark_at(view_of(cur_view)->cursor_mark);
    m->row = p.line;
    m->col = p.col;
}

TEST(random_blocks, copy_zap_and_paste_back_restore_the_text) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        new_current_sheet();
        new_view(0);
        ASSERT_TRUE(push_scrap());
        view_of(cur_view)->flags |= view_insert;
        // The fixed seed repeats the same blocks in every run, so a round named in a failure's
        // trace can be run again.
        std::mt19937 rng(1517);
        auto below = [&](int n) { return int(rng() % uint32_t(n)); };

        for (int round = 0; round < 600; ++round) {
            const int32_t mode = round % 3;
            const int n = 1 + below(12);
            const int width = 1 + below(10);  // every line's, for Columns
            lines t;
            for (int i = 0; i < n; ++i) {
                std::string l;
                const int len = mode == block_columns ? width : below(11);
                for (int k = 0; k < len; ++k) l += char('a' + below(26));
                t.push_back(l);
            }
            auto place = [&] {
                const int32_t line = below(n);
                const int limit = mode == block_columns ? width : int(t[size_t(line)].size());
                // The + 1 lets a block begin or end just after a line's last character, and gives
                // an empty line its one position, column 0.
                return block_pos{line, int16_t(below(limit + 1))};
            };
            block_pos b = place(), e = place();
            if (mode == block_columns) {
                // Lines and columns are swapped separately, since any two opposite corners name
                // the same rectangle: (3, 1) and (1, 4) become (1, 1) and (3, 4).
                if (b.line > e.line) std::swap(b.line, e.line);
                if (b.col > e.col) std::swap(b.col, e.col);
                if (b.col == e.col) continue;
            } else {
                // Here the positions are swapped whole, into reading order: (2, 1) and (1, 5)
                // become (1, 5) and (2, 1).
                if (e.line < b.line || (e.line == b.line && e.col < b.col)) std::swap(b, e);
                if (e.line == b.line && e.col == b.col) continue;
            }
            SCOPED_TRACE("round " + std::to_string(round) + " mode " + std::to_string(mode) + " from (" +
                         std::to_string(b.line) + ", " + std::to_string(b.col) + ") to (" + std::to_string(e.line) +
                         ", " + std::to_string(e.col) + ") in " + joined(t));

            // What the block covers, and the text without it.
            lines covered, rest = t;
            if (mode == block_stream) {
                const std::string s = joined(t);
                const size_t from = offset(t, b), to = offset(t, e);
                // The character at e is not covered. In "ab", "cd" from (0, 1) to (1, 1) the
                // offsets are 1 and 4: "b" and "c" are covered and "ad" is left as one line.
                covered = split(s.substr(from, to - from));
                rest = split(s.substr(0, from) + s.substr(to));
            } else if (mode == block_lines) {
                covered.assign(t.begin() + b.line, t.begin() + e.line);
                rest.erase(rest.begin() + b.line, rest.begin() + e.line);  // e's line always stays
            } else {
                // Unlike the other modes, e's line is included, while column e.col is not. The
                // number of lines stays the same; they only get shorter.
                for (int32_t i = b.line; i <= e.line; ++i) {
                    covered.push_back(t[size_t(i)].substr(size_t(b.col), size_t(e.col - b.col)));
                    rest[size_t(i)].erase(size_t(b.col), size_t(e.col - b.col));
                }
            }

            text_test::set_text(cur_sheet, t);
            view_of(cur_view)->block_mode = mode;
            cursor_to(b);
            set_block_mark(0);
            cursor_to(e);
            set_block_mark(1);
            ASSERT_TRUE(block_defined());
            ASSERT_TRUE(copy_block(false));
            EXPECT_EQ(text_test::text_of(current_scrap_sheet()), covered);
            EXPECT_EQ(text_test::text_of(cur_sheet), t) << "Copy changes no text";

            cursor_to(b);
            set_block_mark(0);  // shown again
            ASSERT_TRUE(block_defined());
            zap_block();
            EXPECT_FALSE(block_defined());
            EXPECT_EQ(text_test::text_of(cur_sheet), rest);

            // Whole lines were taken out, so they go back in front of the line now at b.line,
            // whatever column the block began in.
            cursor_to({b.line, mode == block_lines ? int16_t(0) : b.col});
            ASSERT_TRUE(paste_scrap());
            EXPECT_EQ(text_test::text_of(cur_sheet), t);
        }
    });
}

}  // namespace
