#pragma once
// Helpers for the text model tests: a fresh heap and sheet per test, sheets
// filled from strings and read back as strings.

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "memory/page_heap.h"
#include "text/line_edit.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/undo.h"
#include "text/view.h"

namespace text_test {

struct pos {
    int32_t row;
    int16_t col;
    bool operator==(const pos&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const pos& p) {
    return out << "(" << p.row << ", " << p.col << ")";
}

using lines = std::vector<std::string>;

// A record of the given capacity (at least the text's length) in the chain.
inline mem_handle make_line(uint16_t chain, std::string_view text, int capacity = -1) {
    const int16_t cap = int16_t(capacity < int(text.size()) ? int(text.size()) : capacity);
    mem_handle h = 0;
    auto* l = static_cast<line*>(heap_alloc(chain, uint16_t(sizeof(line) + cap), &h));
    l->length = int16_t(text.size());
    l->capacity = cap;
    std::memcpy(line_text(l), text.data(), text.size());
    return h;
}

// Replaces every line of the sheet, each record as long as its text; the
// sheet is then unmodified. Marks stay as they are; the undo history, which
// knew the old text, goes as a load would drop it.
inline void set_text(mem_handle sh, const lines& text) {
    sheet* s = sheet_at(sh);
    undo_forget(s);
    for (uint32_t i = 0; i < s->line_count; ++i) heap_free(line_handle(s, i));
    for (uint32_t i = 0; i < text.size(); ++i) set_line_handle(s, i, make_line(s->chain, text[i]));
    s->line_count = uint32_t(text.size());
    s->modified = 0;
}

// Appends n lines, line i of them with the text text_for(i) gives, packed
// the way the file loader packs them (capacity = length + extra).
template <std::invocable<uint32_t> text_fn>
void append_packed(mem_handle sh, uint32_t n, text_fn&& text_for, int16_t extra = 0) {
    sheet* s = sheet_at(sh);
    bulk_start(s->chain);
    for (uint32_t i = 0; i < n; ++i) {
        const auto& made = text_for(i);
        const std::string_view text(made);
        mem_handle h = 0;
        auto* l = static_cast<line*>(bulk_alloc(uint16_t(sizeof(line) + text.size() + extra), &h));
        l->length = int16_t(text.size());
        l->capacity = int16_t(text.size() + extra);
        std::memcpy(line_text(l), text.data(), text.size());
        set_line_handle(s, s->line_count, h);
        ++s->line_count;
    }
    bulk_end();
}

// Appends n lines of the same text, packed as above.
inline void append_packed(mem_handle sh, uint32_t n, std::string_view text, int16_t extra = 0) {
    append_packed(sh, n, [text](uint32_t) { return text; }, extra);
}

inline lines text_of(mem_handle sh) {
    const sheet* s = sheet_at(sh);
    lines out;
    for (uint32_t i = 0; i < s->line_count; ++i) out.emplace_back(line_chars(line_at(s, i)));
    return out;
}

inline const line* record(uint32_t n) { return line_at(current_sheet(), n); }

inline pos mark_pos(uint16_t i) {
    const mark* m = mark_at(i);
    return {m->row, m->col};
}

inline void place(uint16_t i, int32_t row, int16_t col) {
    mark* m = mark_at(i);
    m->row = row;
    m->col = col;
}

inline uint16_t mark_on(int32_t row, int16_t col) {
    const uint16_t i = new_mark();
    place(i, row, col);
    return i;
}

// True when the block lies on one of the chain's pages.
inline bool in_chain(mem_handle h, uint16_t chain) {
    for (uint16_t p = chain; p != 0; p = heap_page_next(p))
        if (p == (h & 0xffffu)) return true;
    return false;
}

// "0", "1", ... as the lines' texts.
inline lines numbered(uint32_t n) {
    lines out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(std::to_string(i));
    return out;
}

// A view record on sheet sh, put at the head of its view chain; the rest
// of the record is zero.
inline mem_handle add_view(mem_handle sh, uint32_t top_row, int16_t rows) {
    mem_handle h = 0;
    auto* v = static_cast<view*>(sheet_store_alloc(sizeof(view), &h));
    std::memset(v, 0, sizeof(view));
    sheet* s = sheet_at(sh);
    v->sheet = sh;
    v->top_row = top_row;
    v->rows = rows;
    v->sheet_next = s->first_view;
    s->first_view = h;
    return h;
}

// Every test starts on a fresh heap with one plain current sheet.
class text_model : public testing::Test {
protected:
    void SetUp() override {
        heap_start();
        reset_text_model();
        cur_view = 0;
        sh = new_current_sheet();
    }

    sheet* s() { return sheet_at(sh); }

    mem_handle add_view(uint32_t top_row, int16_t rows) { return text_test::add_view(sh, top_row, rows); }

    mem_handle sh = 0;
};

}  // namespace text_test
