/*
 * Creates, empties and frees sheets and maintains the index from line numbers to record handles.
 * Sheet records come from one shared chain made on first use, while each sheet's lines and marks
 * sit in a chain of its own that is released whole. The index pages lie outside that chain, so
 * they are released separately and can outlive a clear.
 */
#include "text/sheet.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "text/marks.h"
#include "text/undo.h"
#include "text/view.h"
#include "text/view_changes.h"

const line empty_line = {0, 0};
mem_handle cur_sheet = 0;

namespace {

uint16_t sheet_store = 0;

// The sheet's chain must exist already. The slots are not initialised, which is harmless while
// mark_count is 0.
void new_mark_table(sheet* s) {
    s->mark_count = 0;
    s->mark_capacity = new_mark_capacity;
    heap_alloc(s->chain, new_mark_capacity * sizeof(mark), &s->marks);
}

}  // namespace

uint16_t sheet_store_chain() {
    if (sheet_store == 0) sheet_store = new_chain();
    return sheet_store;
}

void* sheet_store_alloc(uint16_t size, mem_handle* out) {
    return heap_alloc_aligned(sheet_store_chain(), size, out);
}

void reset_text_model() {
    sheet_store = 0;
    cur_sheet = 0;
    undo_reset();
}

mem_handle new_sheet(uint16_t flags) {
    mem_handle h = 0;
    auto* s = static_cast<sheet*>(sheet_store_alloc(sizeof(sheet), &h));
    std::memset(s, 0, sizeof(sheet));
    // The argument bits are translated because their values differ: new_sheet_keep is 4, which
    // among the sheet flags means sheet_cut.
    if (flags & new_sheet_keep) s->sheet_flags |= sheet_keep;
    if (flags & new_sheet_no_save) s->sheet_flags |= sheet_no_save;
    s->line_end = line_end_lf;
    s->chain = new_chain();
    new_mark_table(s);
    return h;
}

mem_handle new_current_sheet() {
    const mem_handle h = new_sheet(0);
    cur_sheet = h;
    give_empty_line(sheet_at(h));
    return h;
}

void clear_sheet(mem_handle h) {
    sheet* s = sheet_at(h);
    // The index pages still hold handles into the chain released below; a count of 0 makes line_at
    // return empty_line instead of following them.
    s->line_count = 0;
    s->file_name[0] = '\0';
    s->modified = 0;
    s->line_end = line_end_lf;
    undo_release(s);
    release_chain(s->chain);
    s->chain = new_chain();
    new_mark_table(s);
    reset_sheet_views(s->first_view);
}

void free_sheet(mem_handle h) {
    sheet* s = sheet_at(h);
    // Views of a freed sheet would show freed lines.
    close_sheet_views(s->first_view);
    undo_release(s);
    release_chain(s->chain);
    release_line_blocks(s, 0);
    // The record goes last, because the calls above still read the sheet through s.
    heap_free(h);
    if (cur_sheet == h) cur_sheet = 0;
}

int16_t discard_unviewed_sheet(mem_handle h) {
    sheet* s = sheet_at(h);
    if (s->first_view != 0) return 0;
    if (s->sheet_flags & sheet_keep) {
        undo_forget(s);
        return 0;
    }
    free_sheet(h);
    return 1;
}

// Takes a page when the block has none. It neither frees the handle it overwrites nor changes
// line_count.
void set_line_handle(sheet* s, uint32_t n, mem_handle h) {
    mem_handle& block = s->blocks[n / lines_per_block];
    if (block == 0) block = get_page();
    static_cast<mem_handle*>(deref(block))[n % lines_per_block] = h;
}

uint8_t char_at(const sheet* s, uint16_t i) {
    const mark* m = mark_of(s, i);
    // A free mark has row -1, which would become a huge line number once cast to unsigned.
    if (m->row < 0) return end_of_line_char;
    const line* l = line_at(s, uint32_t(m->row));
    if (m->col < 0 || m->col >= l->length) return end_of_line_char;
    return uint8_t(line_text(l)[m->col]);
}

// The record has no room for text, so the first character typed into it makes insert_char_at
// regrow it.
mem_handle new_empty_line(sheet* s) {
    mem_handle h = 0;
    auto* l = static_cast<line*>(heap_alloc(s->chain, sizeof(line), &h));
    *l = empty_line;
    return h;
}

void give_empty_line(sheet* s) {
    set_line_handle(s, 0, new_empty_line(s));
    s->line_count = 1;
}

void release_line_blocks(sheet* s, uint32_t count) {
    // Rounding up keeps a partly used block: a count of 2048 releases from block 1, 2049 from
    // block 2, and 0 releases them all.
    for (uint32_t b = (count + lines_per_block - 1) / lines_per_block; b < max_line_blocks; ++b) {
        if (s->blocks[b] != 0) release_page(uint16_t(s->blocks[b]));
        // The zero tells take_blocks and set_line_handle to fetch a new page.
        s->blocks[b] = 0;
    }
}
