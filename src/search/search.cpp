/*
 * Walks the current sheet's lines up or down from a mark looking for a byte pattern, and edits the
 * matches in place when a replacement is given. run_search stores the run in the shared state ss
 * and hands each line, with its part of the block, to one of the two line functions. These cut out
 * the text, let a matcher find a candidate, put two marks on it and, in a replacement run, call
 * replace_step. The line functions and replace_step read their pattern, marks and options from ss,
 * so run_search must have filled it first.
 */
#include "search/search.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "block/block.h"
#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "screen/status_line.h"
#include "screen/view_paint.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

constexpr std::array<uint8_t, 256> make_fold() {
    // Only a-z change, 'a' (97) becoming 'A' (65); bytes from 128 up map to themselves, so
    // accented letters are not folded.
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i >= 'a' && i <= 'z' ? i - 32 : i);
    return t;
}
constexpr std::array<uint8_t, 256> fold = make_fold();

// One run at a time; the poll counter and the backward line count live for
// the program.
struct search_state {
    // A view of the caller's bytes, which must stay alive and unchanged until the run ends.
    std::string_view pattern;
    // Null makes the run a plain search, which stops at its first match.
    const char* replacement = nullptr;
    uint16_t position_mark = 0;
    uint16_t end_mark = 0;
    int16_t options = 0;
    query_fn query = nullptr;
    uint32_t match_count = 0;
    uint32_t replace_count = 0;
    int16_t last_answer = 0;
    bool skipped = false;  // the last match was refused at the line limit
    // Shared by both directions, so a new run may reach its first status update before its tenth
    // line.
    uint16_t poll_counter = 0;
    uint32_t backward_lines = 0;
} ss;

// Positions outside the area count as non-word characters. The index is 64-bit so that a candidate
// plus the pattern's length cannot overflow.
bool word_at(std::string_view area, int64_t i) {
    return i >= 0 && i < int64_t(area.size()) && is_search_word_char(uint8_t(area[size_t(i)]));
}

// The candidate at i passes the whole-word rule and the rest of the pattern.
bool candidate_matches(std::string_view area, int32_t i, std::string_view pattern, int16_t options) {
    // The matchers have already compared the first byte, so both comparisons below begin at the
    // second. The pattern must not be empty, or n - 1 would wrap round.
    const size_t n = pattern.size();
    if (options & search_whole_words) {
        if (i > 0 && word_at(area, i - 1)) return false;
        if (word_at(area, int64_t(i) + int64_t(n))) return false;
    }
    const char* text = area.data() + i;
    if (options & search_ignore_case) {
        for (size_t k = 1; k < n; ++k)
            if (fold[uint8_t(text[k])] != fold[uint8_t(pattern[k])]) return false;
        return true;
    }
    return std::memcmp(text + 1, pattern.data() + 1, n - 1) == 0;
}

// Next position at or after `from`, below `to`, holding c; `to` when none.
const char* find_char(const char* from, const char* to, uint8_t c) {
    if (from >= to) return to;
    const void* a = std::memchr(from, c, size_t(to - from));
    return a ? static_cast<const char*>(a) : to;
}

struct line_span {
    int32_t left;
    int32_t right;  // -1: to the line's end
};

void set_mark(uint16_t i, uint32_t line, int32_t col) {
    mark* m = mark_at(i);
    m->row = int32_t(line);
    m->col = int16_t(col);
}

// Each line's part of the block, or false when the line has none.
bool block_span(uint32_t line, block_pos b, block_pos e, int32_t mode, line_span* span) {
    // Block end columns are exclusive while a span's right is inclusive, hence the - 1: a column
    // block from 4 to 9 gives {4, 8}. The end line itself belongs to the block except in line
    // mode.
    switch (mode) {
    case block_lines:
        if (int32_t(line) < b.line || int32_t(line) >= e.line) return false;
        *span = {0, -1};
        return true;
    case block_columns:
        if (int32_t(line) < b.line || int32_t(line) > e.line || e.col <= b.col) return false;
        *span = {b.col, e.col - 1};
        return true;
    default: {
        if (int32_t(line) < b.line || int32_t(line) > e.line) return false;
        span->left = int32_t(line) == b.line ? b.col : 0;
        span->right = -1;
        if (int32_t(line) == e.line) {
            if (e.col <= span->left) return false;
            span->right = e.col - 1;
        }
        return true;
    }
    }
}

}  // namespace

match_result match_forward(std::string_view area, int32_t start, std::string_view pattern, int32_t limit,
                           int16_t options) {
    const int32_t n = int32_t(pattern.size());
    limit = std::min<int32_t>(limit, int32_t(area.size()));
    if (n == 0 || start < 0) return {};
    // A later candidate would run over the limit: with limit 10 and a pattern of 3 this is 7, and
    // the scans stop before offset 8.
    const int32_t last = limit - n;  // last candidate
    if (start > last) return {};
    uint8_t c = uint8_t(pattern[0]), other = c;
    if (options & search_ignore_case) {
        c = fold[c];
        other = c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
    }
    const char* base = area.data();
    const char* stop = base + last + 1;
    // When folding a letter, both cases are scanned for, each scan kept
    // until the candidate it found has been tried.
    const char* next_c = find_char(base + start, stop, c);
    const char* next_other = c == other ? stop : find_char(base + start, stop, other);
    for (;;) {
        const char* p = std::min(next_c, next_other);
        if (p >= stop) return {};
        const int32_t i = int32_t(p - base);
        if (candidate_matches(area, i, pattern, options)) return {true, i, i + n};
        // Only the scan whose candidate failed moves on; what the other one found still lies
        // ahead. Going on from p + 1 also tries candidates that overlap the failed one.
        if (p == next_c) next_c = find_char(p + 1, stop, c);
        else next_other = find_char(p + 1, stop, other);
    }
}

match_result match_backward(std::string_view area, int32_t start, std::string_view pattern, int32_t limit,
                            int16_t options) {
    const int32_t n = int32_t(pattern.size());
    limit = std::min<int32_t>(limit, int32_t(area.size()));
    if (n == 0) return {};
    // A start too far right is pulled back to the last candidate that fits. When the pattern is
    // longer than the limit this turns negative and the loop does not run.
    start = std::min(start, limit - n);
    const bool folding = options & search_ignore_case;
    const uint8_t c = folding ? fold[uint8_t(pattern[0])] : uint8_t(pattern[0]);
    for (int32_t i = start; i >= 0; --i) {
        const uint8_t t = uint8_t(area[size_t(i)]);
        if ((folding ? fold[t] : t) != c) continue;
        if (candidate_matches(area, i, pattern, options)) return {true, i, i + n};
    }
    return {};
}

// Needs the position mark on the match. A replacement leaves the mark just past the new text,
// while a No or a refusal leaves it on the match's start; search_line_forward picks its next
// column from that difference.
int16_t replace_step(int32_t match_start, int32_t match_length) {
    ss.skipped = false;
    int16_t answer = query_yes;
    if ((ss.options & search_query_replace) && ss.query) {
        const line* l = line_at(cur_sheet, uint32_t(mark_at(ss.position_mark)->row));
        const std::string match(line_text(l) + match_start, size_t(match_length));
        answer = ss.query(ss.position_mark, ss.end_mark, match, ss.replacement, ss.options & search_in_block);
        ss.last_answer = answer;
        if (answer == query_no) return 1;
        if (answer == query_esc) return 0;
        if (answer == query_all) {
            // With the callback and the option bit gone, later matches are replaced without a
            // question. This one goes on below like a Yes.
            ss.query = nullptr;
            ss.options = int16_t(ss.options & ~search_query_replace);
        }
    } else {
        ss.last_answer = 0;
    }
    const uint16_t at = ss.position_mark;
    const std::string_view with = (ss.options & search_delete_only) ? std::string_view{} : ss.replacement;
    const int32_t length = line_length(cur_sheet, uint32_t(mark_at(at)->row));
    if (length - match_length + int32_t(with.size()) > max_line_length) {
        // Refused for this match alone; the run goes on past it.
        term_beep();
        ss.skipped = true;
        return answer == query_once ? 0 : 1;
    }
    if (length + int32_t(with.size()) <= max_line_length) {
        // Each inserted character pushes the mark along, so it then stands on the old match, and
        // deleting at the mark removes exactly that.
        insert_text(at, with);
        for (int32_t k = 0; k < match_length; ++k) delete_char(at);
    } else {
        // Only the finished line fits: make room first.
        for (int32_t k = 0; k < match_length; ++k) delete_char(at);
        insert_text(at, with);
    }
    // After query_all the callback is null, so the rest of that run skips this repaint.
    if (ss.query) repaint_view(cur_view);
    ++ss.replace_count;
    return answer == query_once ? 0 : 1;
}

// Searches from start to right, looking again after each replacement until no match is left. A
// start left of the span is moved to its left edge.
int16_t search_line_forward(uint32_t line_no, int32_t start, int32_t left, int32_t right) {
    if (++ss.poll_counter >= 10) {
        // A waiting key is taken even when it is not Esc, and is then lost to the editor.
        if (key_pending() && read_key() == key_esc) return 1;
        ss.poll_counter = 0;
        status_row(line_no);
    }
    for (;;) {
        // Fetched anew on every round, because a replacement can change the line's length and move
        // its record.
        const line* l = line_at(cur_sheet, line_no);
        const int32_t length = l->length;
        if (length <= left) return 0;
        const int32_t r = right < 0 || right >= length ? length - 1 : right;
        // The area runs on past right to the line's end so that the whole-word rule sees the next
        // character; only the limit holds matches inside the span. In "foobar" with right 2, "foo"
        // fits the limit but is no whole word, as 'b' follows.
        const std::string_view area(line_text(l) + left, size_t(length - left));
        const match_result m = match_forward(area, std::max(start, left) - left, ss.pattern, r - left + 1, ss.options);
        if (!m.found) return 0;
        ++ss.match_count;
        set_mark(ss.position_mark, line_no, left + m.start);
        set_mark(ss.end_mark, line_no, left + m.end);
        if (!ss.replacement) return 1;
        if (!replace_step(left + m.start, m.end - m.start)) return 1;
        // Past a replacement the mark is already behind the new text, which is therefore not
        // searched again. After a No or a refusal one step is needed, or the same match would be
        // found for ever.
        start = mark_at(ss.position_mark)->col + (ss.last_answer == query_no || ss.skipped ? 1 : 0);
    }
}

int16_t search_line_backward(uint32_t line_no, int32_t start, int32_t left, int32_t right) {
    if (key_pending() && read_key() == key_esc) return 1;
    // The && keeps the poll counter still for the first 99 backward lines, so short searches do
    // not touch the status row. Keys are polled on every line regardless.
    if (++ss.backward_lines > 99 && ++ss.poll_counter >= 10) {
        ss.poll_counter = 0;
        status_row(line_no);
    }
    for (;;) {
        const line* l = line_at(cur_sheet, line_no);
        const int32_t length = l->length;
        if (length <= left) return 0;
        if (start < 0 || start >= length) start = length - 1;
        if (start < left) return 0;
        const int32_t r = right < 0 || right >= length ? length - 1 : right;
        const std::string_view area(line_text(l) + left, size_t(length - left));
        const match_result m = match_backward(area, start - left, ss.pattern, r - left + 1, ss.options);
        if (!m.found) return 0;
        ++ss.match_count;
        set_mark(ss.position_mark, line_no, left + m.start);
        set_mark(ss.end_mark, line_no, left + m.end);
        if (!ss.replacement) return 1;
        if (!replace_step(left + m.start, m.end - m.start)) return 1;
        start = left + m.start - 1;
        // A negative start would be read as the line's end at the top of the loop and search the
        // line again.
        if (start < 0) return 0;
    }
}

// Goes from the mark to the sheet's or block's end without wrapping round. The result counts
// matches, including those answered with No; search_replace_count tells how many were changed.
uint32_t run_search(std::string_view pattern, const char* replacement, uint16_t position_mark, uint16_t end_mark,
                    uint16_t block_first, uint16_t block_second, int16_t direction, int16_t options,
                    query_fn query) {
    ss.pattern = pattern;
    ss.replacement = replacement;
    ss.position_mark = position_mark;
    ss.end_mark = end_mark;
    ss.options = options;
    ss.query = query;
    ss.match_count = 0;
    ss.replace_count = 0;
    ss.last_answer = 0;
    if ((direction != 1 && direction != -1) || pattern.empty()) return 0;
    // A copy, since the mark itself moves to each match while the loops still compare with the
    // starting row.
    const mark p = *mark_at(position_mark);
    const auto lines = [] { return current_sheet()->line_count; };

    if (!(options & search_in_block)) {
        if (direction == 1) {
            for (uint32_t n = uint32_t(p.row); n < lines(); ++n)
                if (search_line_forward(n, n == uint32_t(p.row) ? p.col : 0, 0, -1)) break;
        } else {
            // Signed and wider than the line number, so that counting down can pass 0 and end the
            // loop.
            for (int64_t n = p.row; n >= 0; --n)
                if (search_line_backward(uint32_t(n), n == p.row ? p.col : -1, 0, -1)) break;
        }
        return ss.match_count;
    }

    const mark bm = *mark_at(block_first), em = *mark_at(block_second);
    const block_pos b{bm.row, bm.col}, e{em.row, em.col};
    const int32_t mode = options & search_mode_bits;
    // A mark outside the block does not limit the run: it then covers the whole block, from its
    // first line forward or its last line backward.
    const bool from_p = inside_block({p.row, p.col}, b, e, mode);
    const int64_t last_line = std::min<int64_t>(e.line, int64_t(lines()) - 1);
    line_span span{};
    if (direction == 1) {
        for (int64_t n = from_p ? p.row : b.line; n <= last_line && n < int64_t(lines()); ++n) {
            if (!block_span(uint32_t(n), b, e, mode, &span)) continue;
            const int32_t start = from_p && n == p.row ? p.col : span.left;
            if (search_line_forward(uint32_t(n), start, span.left, span.right)) break;
        }
    } else {
        for (int64_t n = from_p ? p.row : last_line; n >= b.line && n >= 0; --n) {
            if (!block_span(uint32_t(n), b, e, mode, &span)) continue;
            // A span's right of -1 serves as the start too, since backward it also means the
            // line's end.
            const int32_t start = from_p && n == p.row ? p.col : span.right;
            if (search_line_backward(uint32_t(n), start, span.left, span.right)) break;
        }
    }
    return ss.match_count;
}

uint32_t search_replace_count() { return ss.replace_count; }
