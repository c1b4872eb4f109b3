#pragma once
#include <cstdint>

// The page heap: every sheet, line, view, window and buffer lives in
// 8192-byte pages, each with its own small allocator, and is named by a
// mem_handle (low 16 bits the page, high 16 bits the byte offset of the
// data). Pages never move, so an address from deref() stays valid until its
// block is freed. Pages are grouped into chains, one per owner, so that a
// sheet's whole text goes back at once.

using mem_handle = uint32_t;

constexpr uint32_t page_bytes = 8192;
constexpr uint16_t page_units = 4096;   // the in-page allocator counts 16-bit units
constexpr uint16_t max_block_bytes = 8188;

// Entries of the page table: the whole 16-bit page index of a handle
// (pages 1 to 65533). Tests lower it before heap_start() to reach the limit.
extern uint32_t heap_page_table_size;

// Called instead of handing out a page past the limit, or when the system
// will not give a page; it must not return. Until the program installs its
// own (emergency save, terminal restore), the process ends with status 23.
extern void (*heap_on_exhausted)(bool out_of_memory);

extern uint8_t** page_table;

inline void* deref(mem_handle h) {
    return page_table[h & 0xffffu] + (h >> 16);
}

void heap_start();

uint16_t get_page();
void release_page(uint16_t page);

uint16_t new_chain();
void release_chain(uint16_t first);

// The caller is about to take at least `expected` pages one after another
// (the file loader knows as much from what is left of the file). The heap
// may then have the system back the fresh ones together, which costs far
// less than a fault for each, on a thread of its own while the caller goes
// on. It maps what the hint promises but fills no more than 8 MiB ahead.
// Only a hint: nothing else changes, and a wrong one costs memory, not
// correctness.
void heap_expect_pages(uint32_t expected);

// size in bytes, at most max_block_bytes (a larger one gives nullptr and
// handle 0); contents undefined.
void* heap_alloc(uint16_t chain, uint16_t size, mem_handle* out);
void heap_free(mem_handle h);

// heap_alloc for records that hold 32-bit fields: the data starts on a
// 4-byte boundary (plain blocks are only 2-byte aligned).
void* heap_alloc_aligned(uint16_t chain, uint16_t size, mem_handle* out);

// Bulk filling lays blocks out one after another on fresh pages (the file
// loader packs a file's lines this way). chain -1 starts a new chain. The
// page being filled joins its chain only at bulk_end().
uint16_t bulk_start(int32_t chain);
void* bulk_alloc(uint16_t size, mem_handle* out);
void bulk_end();

// Read-only views of the heap's bookkeeping, for tests and benchmarks.
uint16_t heap_page_count();
uint16_t heap_fresh_page();
uint16_t heap_page_next(uint16_t page);
