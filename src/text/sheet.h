#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "memory/page_heap.h"

// Sheets and their line store. A sheet owns a page chain of its own that
// holds its line records and its mark table, so the whole text goes back to
// the heap at once. Lines are found through a two-level index of handles:
// line n is entry n % 2048 of the raw page blocks[n / 2048].

constexpr uint32_t lines_per_block = 2048;
constexpr uint32_t max_line_blocks = 128;
constexpr uint32_t max_lines = lines_per_block * max_line_blocks;  // 262144
constexpr int16_t max_line_length = 8184;  // 4-byte header + text = one heap block
constexpr int16_t line_growth = 8;         // room left by each growth of a record
constexpr uint8_t end_of_line_char = 10;   // what char_at reads at or past the end

constexpr uint16_t file_name_bytes = 256;  // full path of up to 255 bytes

// sheet_flags
constexpr uint16_t sheet_keep = 1;     // stays when its last view closes
constexpr uint16_t sheet_no_save = 2;  // never offered for saving
constexpr uint16_t sheet_cut = 4;      // a load stopped at max_lines: cut_name names the file
// Arguments of new_sheet.
constexpr uint16_t new_sheet_keep = 4;
constexpr uint16_t new_sheet_no_save = 2;

// line_end: what the file writer puts between lines.
constexpr int16_t line_end_lf = 0;
constexpr int16_t line_end_crlf = 1;

struct sheet {
    uint16_t mark_count;     // mark slots handed out at some time, free ones included
    uint16_t mark_capacity;  // mark slots allocated
    mem_handle marks;        // the mark table, in the sheet's chain
    uint16_t chain;          // first page of the sheet's own chain
    uint32_t line_count;
    std::array<mem_handle, max_line_blocks> blocks;  // raw pages; 0 where none
    mem_handle first_view;   // views chain on through view::sheet_next
    char file_name[file_name_bytes];
    int16_t modified;
    uint16_t sheet_flags;
    int16_t line_end;
    // With sheet_cut: the file whose lines past max_lines were not read, as
    // its load was given it ("" when that did not fit).
    char cut_name[file_name_bytes];
    mem_handle history;  // its undo history (text/undo.h); 0 while none
};

// A line record: the header, then `capacity` bytes of which the first
// `length` are the text (no terminator, no line end).
struct line {
    int16_t length;
    int16_t capacity;
};

inline char* line_text(line* l) { return reinterpret_cast<char*>(l + 1); }
inline const char* line_text(const line* l) { return reinterpret_cast<const char*>(l + 1); }
inline std::string_view line_chars(const line* l) {
    return {line_text(l), size_t(l->length)};
}

// What every line past the end of a sheet reads as; never written.
extern const line empty_line;

extern mem_handle cur_sheet;

inline sheet* sheet_at(mem_handle s) { return static_cast<sheet*>(deref(s)); }
inline sheet* current_sheet() { return sheet_at(cur_sheet); }

// The chain of every sheet and view record, made on first use.
uint16_t sheet_store_chain();
// A record of `size` bytes in it, 4-byte aligned (heap blocks are only
// 2-byte aligned, and the sheet and view records hold 32-bit fields).
void* sheet_store_alloc(uint16_t size, mem_handle* out);

// Forgets sheet_store and cur_sheet; for tests, after heap_start().
void reset_text_model();

// A zeroed sheet with an empty mark table and no lines. flags: new_sheet_keep,
// new_sheet_no_save.
mem_handle new_sheet(uint16_t flags);
// A plain sheet with one empty line, made current.
mem_handle new_current_sheet();
// Empties the sheet before a reload: no lines, no name, not modified, no
// undo history, a new chain and mark table; its views start over. Its line
// blocks stay for reuse.
void clear_sheet(mem_handle s);
// Gives back the sheet's chain, its line blocks and its record. Its views
// are not closed here: the caller closes them first.
void free_sheet(mem_handle s);
// Called when a view left the sheet's view chain: with no view left its
// undo history goes, and the sheet too unless it is kept. 1 if it was freed.
int16_t discard_unviewed_sheet(mem_handle s);

// Entry n of the index. No bounds check: n < line_count (or n = line_count
// while appending, which takes a new block when needed).
inline mem_handle line_handle(const sheet* s, uint32_t n) {
    const auto* block = static_cast<const mem_handle*>(deref(s->blocks[n / lines_per_block]));
    return block[n % lines_per_block];
}
void set_line_handle(sheet* s, uint32_t n, mem_handle h);

inline const line* line_at(const sheet* s, uint32_t n) {
    if (n >= s->line_count) return &empty_line;
    return static_cast<const line*>(deref(line_handle(s, n)));
}
inline int16_t line_length(const sheet* s, uint32_t n) { return line_at(s, n)->length; }

// Handle forms, for callers that hold the sheet by handle.
inline mem_handle line_handle(mem_handle s, uint32_t n) { return line_handle(sheet_at(s), n); }
inline const line* line_at(mem_handle s, uint32_t n) { return line_at(sheet_at(s), n); }
inline int16_t line_length(mem_handle s, uint32_t n) { return line_length(sheet_at(s), n); }

// The character under mark i of the sheet, or end_of_line_char at or past
// the end of its line.
uint8_t char_at(const sheet* s, uint16_t mark);
inline uint8_t char_at(mem_handle s, uint16_t mark) { return char_at(sheet_at(s), mark); }

// A new record {0, 0} in the sheet's chain (the current sheet's).
mem_handle new_empty_line(sheet* s);
inline mem_handle new_empty_line() { return new_empty_line(current_sheet()); }

// The sheet holds one empty line: a new record as line 0 and a line count
// of 1. What line 0 held before is the caller's to have freed.
void give_empty_line(sheet* s);

// The line blocks that hold no entry below line `count` go back to the heap.
void release_line_blocks(sheet* s, uint32_t count);
