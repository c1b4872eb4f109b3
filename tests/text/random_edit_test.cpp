// Thousands of random edits, applied to a sheet and to a plain model of it
// (strings and positions, the rules written the simple way); after every
// step the text, the marks and the modified flag must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text_test_util.h"

namespace {

using namespace text_test;

constexpr size_t max_length = size_t(max_line_length);

// The reference the sheet is checked against. It always holds at least one line, and a mark's
// index here is its number in the sheet. Edits and moves return 1 when done and 0 when refused,
// and a refusal changes nothing. Marks may stand past the end of their line.
struct model {
    lines text{""};
    std::vector<pos> marks;  // row -1: a free slot
    int16_t modified = 0;

    bool fits(size_t length) const { return length <= max_length; }

    // Moves the marks at or below row by n rows. Free slots stay at -1, since row is never
    // negative here.
    void marks_from(int32_t row, int32_t n) {
        for (pos& p : marks)
            if (p.row >= row) p.row += n;
    }

    // A mark past the end first has the gap filled with blanks, and the limit counts them: with 3
    // characters and the mark at column 5 the line becomes 6 long. Every mark at or right of the
    // spot moves along, the inserting one included.
    int16_t insert_char(size_t m, char c) {
        pos& at = marks[m];
        std::string& l = text[at.row];
        const size_t k = size_t(at.col);
        if (!fits(std::max(k, l.size()) + 1)) return 0;
        if (k > l.size()) l.resize(k, ' ');
        l.insert(l.begin() + k, c);
        // A copy, because the loop also moves marks[m]. Comparing with the reference would miss
        // other marks at the same column that come later in the list.
        const pos where = at;
        for (pos& p : marks)
            if (p.row == where.row && p.col >= where.col) ++p.col;
        modified = 1;
        return 1;
    }

    // Only the mark used moves on; other marks keep their columns even when the line grows.
    // Replacing a character can't lengthen the line, so the limit matters only at or past the end.
    int16_t overwrite_char(size_t m, char c) {
        pos& at = marks[m];
        std::string& l = text[at.row];
        const size_t k = size_t(at.col);
        if (k < l.size()) {
            l[k] = c;
        } else {
            if (!fits(k + 1)) return 0;
            l.resize(k, ' ');
            l += c;
        }
        ++at.col;
        modified = 1;
        return 1;
    }

    // At or past the end it refuses instead of joining the next line. Marks right of the character
    // move left by one, and those on it stay.
    int16_t delete_char(size_t m) {
        const pos at = marks[m];
        std::string& l = text[at.row];
        if (size_t(at.col) >= l.size()) return 0;
        l.erase(size_t(at.col), 1);
        for (pos& p : marks)
            if (p.row == at.row && p.col > at.col) --p.col;
        modified = 1;
        return 1;
    }

    // Marks on line at move down with their text. With at equal to the line count the line is
    // appended and no mark moves.
    int16_t insert_line(size_t at, const std::string& t) {
        text.insert(text.begin() + at, t);
        marks_from(int32_t(at), 1);
        modified = 1;
        return 1;
    }

    // At column 0 an empty line goes in above and all marks of the row move down with the text. At
    // or past the end an empty line goes in below and only mark m moves to it. In between, the
    // tail becomes a line of its own.
    int16_t split_line(size_t m) {
        const pos at = marks[m];
        std::string& l = text[at.row];
        if (at.col == 0) return insert_line(size_t(at.row), "");
        if (size_t(at.col) >= l.size()) {
            insert_line(size_t(at.row) + 1, "");
            marks[m] = {at.row + 1, 0};
            return 1;
        }
        // The tail is copied and the line cut before the insertion, which can move the strings in
        // the vector and leave l dangling.
        const std::string tail = l.substr(size_t(at.col));
        l.resize(size_t(at.col));
        insert_line(size_t(at.row) + 1, tail);
        // insert_line has already shifted the rows below, so marks still on this row belong to the
        // old line. Splitting at column 4 takes a mark from column 6 to column 2 of the new line.
        for (pos& p : marks) {
            if (p.row == at.row && p.col >= at.col) {
                p.row = at.row + 1;
                p.col = int16_t(p.col - at.col);
            }
        }
        return 1;
    }

    // Appends the mark's line to the one above and refuses on the first line or when the result
    // would be too long.
    int16_t join_line(size_t m) {
        const int32_t a = marks[m].row;
        if (a == 0) return 0;
        const size_t p = text[a - 1].size();
        if (!fits(p + text[a].size())) return 0;
        text[a - 1] += text[a];
        // The marks must leave row a before delete_lines, which would put them at column 0. With
        // "abc" above, a mark at column 2 ends at column 5.
        for (pos& q : marks) {
            if (q.row == a) {
                q.row = a - 1;
                q.col = int16_t(q.col + p);
            }
        }
        return delete_lines(size_t(a), 1);
    }

    // An empty range or one reaching past the last line is refused whole, not clipped.
    int16_t delete_lines(size_t at, size_t n) {
        const size_t count = text.size();
        if (n == 0 || at >= count || at + n > count) return 0;
        modified = 1;
        // Passing the range check with n equal to count means at is 0. One empty line remains;
        // marks on row 0 keep their column and the others go to the start.
        if (n == count) {
            text = {""};
            for (pos& p : marks)
                if (p.row >= 1) p = {0, 0};
            return 1;
        }
        text.erase(text.begin() + at, text.begin() + at + n);
        const int32_t a = int32_t(at), k = int32_t(n), now = int32_t(text.size());
        // Marks below the range move up by k. Those inside go to column 0 of the line now in that
        // place, or of the last line if the end was cut off: deleting rows 3 and 4 of 5 sends them
        // to row 2.
        for (pos& p : marks) {
            if (p.row >= a + k) p.row -= k;
            else if (p.row >= a) p = {a < now ? a : now - 1, 0};
        }
        return 1;
    }

    // The length is checked once for the whole text, so it goes in completely or not at all. Each
    // insert_char moves mark m on, which keeps the characters in order. Empty text leaves modified
    // alone, but is still refused if the mark stands beyond the limit.
    int16_t insert_text(size_t m, const std::string& t) {
        const pos at = marks[m];
        if (!fits(std::max(size_t(at.col), text[at.row].size()) + t.size())) return 0;
        for (char c : t) insert_char(m, c);
        return 1;
    }

    // Unlike insert_text, empty text is accepted wherever the mark stands. The check uses the
    // column where the text would end, as characters already there are replaced and not pushed
    // along.
    int16_t overwrite_text(size_t m, const std::string& t) {
        if (!t.empty() && !fits(size_t(marks[m].col) + t.size())) return 0;
        for (char c : t) overwrite_char(m, c);
        return 1;
    }

    // Rows past the end of source come out empty: 3 lines from row 2 of a 3-line source give its
    // last line and two empty ones. They are gathered before the insertion, so the result would
    // hold even if source were text itself.
    int16_t copy_lines(const lines& source, size_t first, size_t at, size_t n) {
        lines copied;
        for (size_t j = first; j < first + n; ++j) copied.push_back(j < source.size() ? source[j] : "");
        text.insert(text.begin() + at, copied.begin(), copied.end());
        marks_from(int32_t(at), int32_t(n));
        modified = 1;
        return 1;
    }

    // Takes the lowest free slot before adding one. The order matters, because the test compares
    // the returned number with the sheet's.
    size_t new_mark() {
        for (size_t i = 0; i < marks.size(); ++i) {
            if (marks[i].row == -1) {
                marks[i] = {0, 0};
                return i;
            }
        }
        marks.push_back({0, 0});
        return marks.size() - 1;
    }

    // Directions 0 to 3 are up, down, left and right; any other is refused. A move that doesn't
    // fit is refused, not shortened. Columns are bounded by 16000 and not by the line's length,
    // and moving up or down keeps the column.
    int16_t mark_move(size_t i, int16_t direction, int32_t n) {
        pos& p = marks[i];
        switch (direction) {
        case 0: if (p.row < n) return 0; p.row -= n; return 1;
        case 1: if (p.row + n >= int32_t(text.size())) return 0; p.row += n; return 1;
        case 2: if (p.col < n) return 0; p.col = int16_t(p.col - n); return 1;
        case 3: if (p.col + n >= 16000) return 0; p.col = int16_t(p.col + n); return 1;
        }
        return 0;
    }

    // One step, where left and right cross line ends: left from column 0 goes to the end of the
    // line above, and right from the end or beyond goes to the start of the line below. Up and
    // down keep the column even over a shorter line.
    int16_t mark_step(size_t i, int16_t direction) {
        pos& p = marks[i];
        const int32_t last = int32_t(text.size()) - 1;
        switch (direction) {
        case 0: if (p.row == 0) return 0; --p.row; return 1;
        case 1: if (p.row == last) return 0; ++p.row; return 1;
        case 2:
            if (p.col > 0) { --p.col; return 1; }
            if (p.row == 0) return 0;
            --p.row;
            p.col = int16_t(text[p.row].size());
            return 1;
        case 3:
            if (size_t(p.col) < text[p.row].size()) { ++p.col; return 1; }
            if (p.row == last) return 0;
            p = {p.row + 1, 0};
            return 1;
        }
        return 0;
    }
};

std::string part_of(const std::string& l, int16_t from, int16_t to) {
    const int32_t end = to < 0 || size_t(to) > l.size() ? int32_t(l.size()) : to;
    const int32_t begin = std::max<int32_t>(from, 0);
    return begin < end ? l.substr(size_t(begin), size_t(end - begin)) : "";
}

class random_edits : public text_model, public testing::WithParamInterface<uint32_t> {
protected:
    // All random choices come from here, so a seed repeats the same steps with the same standard
    // library.
    std::mt19937 rng;

    // Both bounds are included, and lo must not exceed hi.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    std::string random_text(size_t n) {
        std::string t;
        // About one byte in ten can have any value, zero and newline included, so the line code
        // can't rely on terminators.
        for (size_t i = 0; i < n; ++i) t += char(pick(0, 9) == 0 ? pick(0, 255) : pick('a', 'z'));
        return t;
    }

    // A column near the line's end, sometimes well past it, rarely near the limit.
    int16_t random_col(const std::string& l) {
        if (chance(2)) return int16_t(pick(8170, 8190));
        return int16_t(pick(0, int(l.size()) + 6));
    }

    // Reports the first difference found. The model has no capacity, so for each line of the sheet
    // that is only checked to lie between the length and the limit.
    testing::AssertionResult agree(const model& want, const lines& scrap_want, mem_handle scrap) {
        const sheet* t = current_sheet();
        if (text_of(cur_sheet) != want.text) return testing::AssertionFailure() << "text differs";
        for (uint32_t i = 0; i < t->line_count; ++i) {
            const line* l = line_at(t, i);
            if (l->capacity < l->length || l->capacity > max_line_length)
                return testing::AssertionFailure() << "capacity " << l->capacity << " of line " << i;
        }
        // Free slots count as well, so freeing a mark must not lower the number. It is checked
        // before the loop, which uses it to index the model's marks.
        if (t->mark_count != want.marks.size())
            return testing::AssertionFailure() << "mark_count " << t->mark_count;
        for (uint16_t i = 0; i < t->mark_count; ++i) {
            if (mark_pos(i) != want.marks[i])
                return testing::AssertionFailure()
                       << "mark " << i << " at " << mark_pos(i) << ", model " << want.marks[i];
        }
        if (t->modified != want.modified) return testing::AssertionFailure() << "modified";
        if (text_of(scrap) != scrap_want) return testing::AssertionFailure() << "scrap differs";
        return testing::AssertionSuccess();
    }
};

// Each step picks a live mark, often places it anew, and applies one operation with the same
// arguments to the sheet and the model. The return values are compared first, then the complete
// state.
TEST_P(random_edits, sheet_and_model_agree_after_every_step) {
    rng.seed(GetParam());
    model want;
    // A second sheet that collects line parts in case 10 and serves as a source for copies in case
    // 9; scrap_want is its model.
    const mem_handle scrap = new_sheet(new_sheet_keep | new_sheet_no_save);
    lines scrap_want;
    cur_sheet = sh;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(new_mark(), want.new_mark());

    constexpr int steps = 6000;
    for (int step = 0; step < steps; ++step) {
        const size_t count = want.text.size();
        // Live marks; the first is always live and serves as the cursor.
        std::vector<uint16_t> live;
        for (uint16_t i = 0; i < want.marks.size(); ++i)
            if (want.marks[i].row >= 0) live.push_back(i);
        // live is never empty, because mark 0 is never freed.
        const uint16_t m = live[size_t(pick(0, int(live.size()) - 1))];
        if (chance(60)) {
            // One placement in five goes to the last line, so the cases at the sheet's end keep
            // coming up however long it is.
            const int32_t row = chance(20) ? int32_t(count - 1) : pick(0, int(count) - 1);
            const pos p{row, random_col(want.text[row])};
            place(m, p.row, p.col);
            want.marks[m] = p;
        }
        if (chance(5)) {
            // Without this the flag would stay at 1 after the first edit, and an operation that
            // forgot to set it would go unnoticed.
            s()->modified = 0;  // as a save would
            want.modified = 0;
        }
        // Lean towards deleting lines once the sheet is long.
        const int op = count > 60 && chance(30) ? 6 : pick(0, 16);
        std::ostringstream what;
        // Operations without a result, such as free_mark and copy_mark, leave both at 0 and are
        // judged by agree alone.
        int16_t got = 0, expected = 0;
        switch (op) {
        case 0: {
            const char c = char(pick(0, 255));
            what << "insert_char";
            got = insert_char(m, c);
            expected = want.insert_char(m, c);
            break;
        }
        case 1: {
            const char c = char(pick(0, 255));
            what << "overwrite_char";
            got = overwrite_char(m, c);
            expected = want.overwrite_char(m, c);
            break;
        }
        case 2:
            what << "delete_char";
            got = delete_char(m);
            expected = want.delete_char(m);
            break;
        case 3:
            what << "split_line";
            got = split_line(m);
            expected = want.split_line(m);
            break;
        case 4:
            what << "join_line";
            got = join_line(m);
            expected = want.join_line(m);
            break;
        case 5: {
            // count itself is a valid place and means after the last line.
            const size_t at = size_t(pick(0, int(count)));
            what << "insert_empty_line " << at;
            got = insert_empty_line(uint32_t(at));
            expected = want.insert_line(at, "");
            break;
        }
        case 6: {
            size_t at = size_t(pick(0, int(count) - 1));
            // Stays within the lines left from at on, and takes at most 8 at a time.
            size_t n = size_t(pick(1, std::min(8, int(count - at))));
            // Empties the whole sheet, the case that must leave one empty line.
            if (chance(5)) at = 0, n = count;
            if (chance(3)) n = count - at + 1;  // one too many: refused
            what << "delete_lines " << at << "+" << n;
            got = delete_lines(uint32_t(at), uint32_t(n));
            expected = want.delete_lines(at, n);
            break;
        }
        case 7: {
            const std::string t = random_text(size_t(chance(10) ? pick(2000, 4000) : pick(0, 12)));
            what << "insert_text " << t.size();
            got = insert_text(m, t);
            expected = want.insert_text(m, t);
            break;
        }
        case 8: {
            const std::string t = random_text(size_t(chance(10) ? pick(2000, 4000) : pick(0, 12)));
            what << "overwrite_text " << t.size();
            got = overwrite_text(m, t);
            expected = want.overwrite_text(m, t);
            break;
        }
        case 9: {
            const bool from_scrap = chance(50) && !scrap_want.empty();
            // A copy of the lines as they are before the edit, since copying within the sheet
            // changes the text being read.
            const lines source = from_scrap ? scrap_want : want.text;
            // May equal the size of the source, in which case all the copied lines are empty.
            const size_t first = size_t(pick(0, int(source.size())));
            const size_t at = size_t(pick(0, int(count)));
            const size_t n = size_t(pick(1, 5));
            what << "copy_lines " << (from_scrap ? "scrap " : "self ") << first << "->" << at << "+" << n;
            got = copy_lines(from_scrap ? scrap : sh, uint32_t(first), uint32_t(at), uint32_t(n));
            expected = want.copy_lines(source, first, at, n);
            break;
        }
        case 10: {
            const size_t row = size_t(pick(0, int(count) - 1));
            const int len = int(want.text[row].size());
            // Starts before the line, ends past it and the open end of -1 are all drawn, so each
            // clipping rule of part_of is used.
            const int16_t from = int16_t(pick(-1, len + 2));
            const int16_t to = int16_t(chance(30) ? -1 : pick(std::max<int>(from, 0), len + 3));
            what << "append_line_part " << row << " " << from << ".." << to;
            got = append_line_part(scrap, line_handle(s(), uint32_t(row)), from, to);
            scrap_want.push_back(part_of(want.text[row], from, to));
            expected = 1;
            // Keeps the scrap sheet short, as it is compared in full after every step. Once
            // cleared it must read as no lines at all, not as one empty line.
            if (scrap_want.size() > 30) {
                clear_sheet(scrap);
                scrap_want.clear();
            }
            break;
        }
        case 11: {
            const std::string t = random_text(size_t(pick(0, 30)));
            const size_t at = size_t(pick(0, int(count)));
            what << "insert_line " << at;
            got = insert_line(uint32_t(at), make_line(s()->chain, t, pick(0, 40)));
            expected = want.insert_line(at, t);
            break;
        }
        case 12: {
            if (chance(50) && want.marks.size() < 20) {
                what << "new_mark";
                got = int16_t(new_mark());
                expected = int16_t(want.new_mark());
            } else if (m != 0) {
                what << "free_mark " << m;
                free_mark(m);
                want.marks[m].row = -1;
            }
            break;
        }
        case 13: {
            // 4 is no direction, and both sides must refuse it.
            const int16_t direction = int16_t(pick(0, 4));
            // One in four distances is drawn from up to 20000, which can exceed both the rows of
            // the sheet and the column bound of 16000.
            const int32_t n = pick(0, 3) == 0 ? pick(0, 20000) : pick(0, 3);
            what << "mark_move " << direction << " " << n;
            got = mark_move(m, direction, n);
            expected = want.mark_move(m, direction, n);
            break;
        }
        case 14: {
            const int16_t direction = int16_t(pick(0, 4));
            what << "mark_step " << direction;
            got = mark_step(s(), m, direction);
            expected = want.mark_step(m, direction);
            break;
        }
        case 15: {
            // j may be m itself, and the copy must then change nothing.
            const uint16_t j = live[size_t(pick(0, int(live.size()) - 1))];
            what << "copy_mark " << m << " " << j;
            copy_mark(m, j);
            want.marks[m] = want.marks[j];
            break;
        }
        case 16: {
            // Slots opened by insert_lines, filled by the caller.
            const size_t at = size_t(pick(0, int(count)));
            const size_t n = size_t(pick(1, 4));
            what << "insert_lines " << at << "+" << n;
            // The slots have to be filled before agree reads the text of the sheet.
            got = insert_lines(uint32_t(at), uint32_t(n));
            for (size_t i = 0; i < n; ++i)
                set_line_handle(s(), uint32_t(at + i), make_line(s()->chain, "ins" + std::to_string(i)));
            lines fresh;
            for (size_t i = 0; i < n; ++i) fresh.push_back("ins" + std::to_string(i));
            // The model has no unfilled slots, so the same result comes from copying a ready list
            // of n lines.
            expected = want.copy_lines(fresh, 0, at, n);
            break;
        }
        }
        // The first mismatch ends the test, because later steps would only compare states that
        // have already drifted apart. The message names the step and the operation.
        ASSERT_EQ(got, expected) << "step " << step << ": " << what.str();
        ASSERT_TRUE(agree(want, scrap_want, scrap)) << "step " << step << ": " << what.str();
    }
}

INSTANTIATE_TEST_SUITE_P(seeds, random_edits, testing::Values(20240611u, 7u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             // Test names may hold only letters, digits and underscores; seed 7
                             // becomes seed_7.
                             return "seed_" + std::to_string(info.param);
                         });

}  // namespace
