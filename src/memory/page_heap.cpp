#include "memory/page_heap.h"

#include <algorithm>
#include <array>
#include <new>
#include <vector>

#include "memory/page_blocks.h"
#include "memory/room_index.h"
#include "platform/page_memory.h"

namespace {

// How the process ends when the heap has no page to give and the program
// has installed nothing else.
constexpr int exhausted_exit_status = 23;

[[noreturn]] void exit_exhausted(bool) {
    page_memory_exit(exhausted_exit_status);
}

constexpr uint16_t start_pages = 9;

// What the heap keeps of each page, side by side so that a page in use
// touches one entry rather than four arrays.
struct page_entry {
    uint16_t next;  // the next page of its chain, or of the free-page list from entry 0
    // The chain page whose next names this page, 0 for a chain's first
    // page, so that an emptied page leaves its chain without a search.
    uint16_t prev;
    // Largest free block of a chain page, in units, so that heap_alloc can
    // pass over full pages without touching their memory.
    uint16_t room;
    // 1 + the slot of the room index of the page's chain; 0 outside chains.
    uint16_t chain;
};

// Pages come from the system a region at a time, 256 pages mapped together;
// a region that a caller is sure to fill can be backed at once.
constexpr uint32_t region_pages = uint32_t(page_memory_region_bytes / page_bytes);
constexpr size_t region_bytes = page_memory_region_bytes;

struct bulk_state {
    bool active = false;
    uint16_t page = 0;
    uint16_t chain = 0;
    uint16_t unit = 0;  // where the next block goes; the page is free from there on
};

struct page_heap_state {
    page_entry* pages = nullptr;
    uint16_t page_count = 0;
    uint16_t fresh_page = 0;
    uint32_t table_size = 0;
    uint32_t free_count = 0;  // pages on the free-page list

    std::array<uint8_t*, 65536 / region_pages> regions{};
    // Fresh pages below this index have been populated.
    uint32_t populated_until = 0;

    // The page table and the per-page arrays, one mapping: like the pages,
    // only the entries in use are ever touched.
    void* arrays = nullptr;
    size_t arrays_bytes = 0;

    bulk_state bulk;

    std::vector<room_index> room_indexes;  // one for each chain
    std::vector<uint16_t> free_slots;      // of room_indexes, never reallocated on release
};
page_heap_state heap;

uint16_t* units(uint16_t page) {
    return reinterpret_cast<uint16_t*>(page_table[page]);
}

[[noreturn]] void exhausted(bool out_of_memory) {
    heap_on_exhausted(out_of_memory);
    // The handler must not return; if it does, there is still no page to give.
    page_memory_exit(exhausted_exit_status);
}

// Maps the regions of fresh pages [from, until) not mapped yet, each run of
// them in one call. Done before their pages are handed to the populating
// thread: a mapping waits for the populating under way, which would make
// the loader wait for the kernel after all. A refusal leaves the regions
// to be mapped one by one when their pages are taken.
void map_ahead(uint32_t from, uint32_t until) {
    uint32_t r = from / region_pages;
    const uint32_t end = (until + region_pages - 1) / region_pages;
    while (r < end) {
        if (heap.regions[r]) {
            ++r;
            continue;
        }
        uint32_t n = 1;
        while (r + n < end && !heap.regions[r + n]) ++n;
        uint8_t* p = page_memory_map_regions(n);
        if (!p) return;
        for (uint32_t i = 0; i < n; ++i) heap.regions[r + i] = p + size_t(i) * region_bytes;
        // Huge pages for the regions that will be filled to their end, asked
        // now since asking takes the same lock as a mapping.
        const uint32_t full_end = std::min(r + n, until / region_pages);
        if (full_end > r) page_memory_want_huge(p, size_t(full_end - r) * region_bytes);
        r += n;
    }
}

// Nothing changes when the system refuses, as get_page needs.
uint8_t* obtain_page(uint32_t index) {
    uint8_t*& region = heap.regions[index / region_pages];
    if (!region && !(region = page_memory_map_regions(1))) exhausted(true);
    return region + size_t(index % region_pages) * page_bytes;
}

// Has the system back pages [from, until) soon: whole regions as huge
// pages where it can. When it will not, the pages are left to come one by
// one as they are touched, or to be refused when they are taken.
void populate(uint32_t from, uint32_t until) {
    for (uint32_t r = from / region_pages; r * region_pages < until; ++r) {
        if (!heap.regions[r] && !(heap.regions[r] = page_memory_map_regions(1))) return;
        const uint32_t lo = std::max(from, r * region_pages);
        const uint32_t hi = std::min(until, (r + 1) * region_pages);
        uint8_t* const first = heap.regions[r] + size_t(lo - r * region_pages) * page_bytes;
        page_memory_populate(first, size_t(hi - lo) * page_bytes);
    }
}

// The index's memory comes from the system like the pages themselves.
template <typename F>
void or_exhausted(F&& f) {
    try {
        f();
    } catch (const std::bad_alloc&) {
        exhausted(true);
    }
}

// Makes a room index ready for a new chain before its first page is taken,
// so that nothing is allocated once the heap has changed. Returns its slot,
// still at the back of free_slots.
uint16_t open_index() {
    or_exhausted([] {
        if (heap.free_slots.empty()) {
            heap.free_slots.reserve(heap.room_indexes.size() + 1);
            heap.room_indexes.emplace_back();
            heap.free_slots.push_back(uint16_t(heap.room_indexes.size() - 1));
        }
        room_open(heap.room_indexes[heap.free_slots.back()]);
    });
    return heap.free_slots.back();
}

// Starts a chain whose first page has just been taken.
void index_new_chain(uint16_t slot, uint16_t first) {
    heap.free_slots.pop_back();
    heap.pages[first].chain = uint16_t(slot + 1);
    room_insert(heap.room_indexes[slot], first, heap.pages[first].room);
}

void index_close(uint16_t slot) {
    heap.room_indexes[slot] = room_index{};
    heap.free_slots.push_back(slot);
}

void set_room(uint16_t page, uint16_t room) {
    if (heap.pages[page].room == room) return;
    heap.pages[page].room = room;
    if (const uint16_t c = heap.pages[page].chain) {
        room_index& x = heap.room_indexes[c - 1];
        room_update(x, room_path_to(x, page), page, room);
    }
}

void format_chain_page(uint16_t page) {
    format_blocks(units(page));
    heap.pages[page].room = whole_page_block;
}

void put_page_on_free_list(uint16_t page) {
    heap.pages[page].next = heap.pages[0].next;
    heap.pages[0].next = page;
    ++heap.free_count;
}

// Before a page joins the chain: the only allocation joining needs.
void prepare_join(uint16_t first) {
    if (const uint16_t c = heap.pages[first].chain)
        or_exhausted([c] { room_reserve(heap.room_indexes[c - 1]); });
}

void link_after_first(uint16_t first, uint16_t page) {
    const uint16_t next = heap.pages[first].next;
    heap.pages[page].next = next;
    heap.pages[page].prev = first;
    if (next != 0) heap.pages[next].prev = page;
    heap.pages[first].next = page;
    if (const uint16_t c = heap.pages[first].chain) {
        heap.pages[page].chain = c;
        room_insert(heap.room_indexes[c - 1], page, heap.pages[page].room);
    }
}

void drop_heap() {
    if (!page_table) return;
    page_memory_wait_populated();
    for (uint8_t*& region : heap.regions) {
        if (region) page_memory_unmap(region, region_bytes);
        region = nullptr;
    }
    page_memory_unmap(heap.arrays, heap.arrays_bytes);
    heap.arrays = nullptr;
    page_table = nullptr;
    heap.pages = nullptr;
    heap.room_indexes = {};
    heap.free_slots = {};
    heap.page_count = 0;
    heap.fresh_page = 0;
    heap.free_count = 0;
    heap.populated_until = 0;
}

}  // namespace

uint32_t heap_page_table_size = 65535;
void (*heap_on_exhausted)(bool out_of_memory) = exit_exhausted;
uint8_t** page_table = nullptr;

void heap_start() {
    drop_heap();
    heap.bulk = {};
    // Start-up alone takes nine entries, and a page index is 16 bits.
    heap.table_size = std::clamp<uint32_t>(heap_page_table_size, start_pages, 65535);
    heap.arrays_bytes = size_t(heap.table_size) * (sizeof(uint8_t*) + sizeof(page_entry));
    auto* a = page_memory_map(heap.arrays_bytes);
    if (!a) exhausted(true);
    heap.arrays = a;
    page_table = reinterpret_cast<uint8_t**>(a);
    heap.pages = reinterpret_cast<page_entry*>(a + size_t(heap.table_size) * sizeof(uint8_t*));
    for (uint16_t i = 0; i < start_pages; ++i) {
        page_table[i] = obtain_page(i);
        heap.page_count = i + 1;
    }
    heap.fresh_page = 1;
}

uint16_t get_page() {
    if (uint16_t p = heap.pages[0].next) {
        --heap.free_count;
        heap.pages[0].next = heap.pages[p].next;
        heap.pages[p].next = 0;
        heap.pages[p].prev = 0;
        heap.pages[p].chain = 0;
        return p;
    }
    const uint16_t p = heap.fresh_page;
    // Keep one page ready beyond the one handed out; the table has no entry
    // for it at the limit. Nothing changes before the checks, so a handler
    // that unwinds leaves the heap as it was.
    if (uint32_t(p) + 1 == heap.page_count) {
        if (heap.page_count == heap.table_size) exhausted(false);
        page_table[heap.page_count] = obtain_page(heap.page_count);
        ++heap.page_count;
    }
    heap.fresh_page = p + 1;
    heap.pages[p].next = 0;
    heap.pages[p].prev = 0;
    heap.pages[p].chain = 0;
    return p;
}

void release_page(uint16_t page) {
    put_page_on_free_list(page);
}

uint16_t new_chain() {
    const uint16_t slot = open_index();
    const uint16_t p = get_page();
    format_chain_page(p);
    index_new_chain(slot, p);
    return p;
}

void release_chain(uint16_t first) {
    if (const uint16_t c = heap.pages[first].chain) index_close(uint16_t(c - 1));
    uint16_t last = first;
    heap.pages[first].chain = 0;
    uint32_t count = 1;
    while (heap.pages[last].next != 0) {
        last = heap.pages[last].next;
        heap.pages[last].chain = 0;
        ++count;
    }
    heap.pages[last].next = heap.pages[0].next;
    heap.pages[0].next = first;
    heap.free_count += count;
}

void heap_expect_pages(uint32_t expected) {
    // Released pages are taken first; the fresh ones after them are the
    // ones to prepare, no further than three regions past the one being
    // handed out, so that a caller that stops early leaves little unused.
    // The last table entry is never handed out.
    const uint32_t fresh = expected > heap.free_count ? expected - heap.free_count : 0;
    const uint32_t first_fresh = heap.fresh_page;
    const uint32_t ahead = (first_fresh / region_pages + 4) * region_pages;
    const uint32_t until = std::min({first_fresh + fresh, ahead, heap.table_size - 1});
    const uint32_t from = std::max(heap.populated_until, first_fresh);
    if (until <= from) return;
    map_ahead(from, std::min(first_fresh + fresh, heap.table_size - 1));
    populate(from, until);
    heap.populated_until = until;
}

void* heap_alloc(uint16_t chain, uint16_t size, mem_handle* out) {
    if (size > max_block_bytes) {
        *out = 0;
        return nullptr;
    }
    const uint16_t n = uint16_t((uint32_t(size) + 1) / 2);
    const uint16_t need = n + 1;

    // The lowest-numbered page with room, whatever its place in the chain.
    const uint16_t c = heap.pages[chain].chain;
    room_path path{};
    uint16_t page = c != 0 ? room_lowest(heap.room_indexes[c - 1], need, path) : 0;

    if (page == 0) {
        prepare_join(chain);
        page = get_page();
        format_chain_page(page);
        link_after_first(chain, page);
        if (c != 0) path = room_path_to(heap.room_indexes[c - 1], page);
    }
    uint16_t* u = units(page);
    uint16_t cut = 0;
    const uint16_t d = block_alloc(u, n, &cut);
    // Only cutting into a largest block can change the page's largest.
    if (cut == heap.pages[page].room) {
        const uint16_t room = largest_free_block(u);
        heap.pages[page].room = room;
        if (c != 0) room_update(heap.room_indexes[c - 1], path, page, room);
    }
    *out = page | mem_handle(2u * d) << 16;
    return page_table[page] + 2u * d;
}

void heap_free(mem_handle h) {
    if (h == 0) return;
    const uint16_t page = uint16_t(h & 0xffffu);
    uint16_t* u = units(page);
    // Freeing grows one free block and leaves the others as they were.
    if (const uint16_t k = block_free(u, uint16_t((h >> 16) / 2)))
        set_room(page, std::max(heap.pages[page].room, u[k]));
    if (!blocks_all_free(u)) return;

    // The first page of a chain has no predecessor and stays, formatted.
    const uint16_t pred = heap.pages[page].prev;
    if (pred == 0) return;
    const uint16_t next = heap.pages[page].next;
    heap.pages[pred].next = next;
    if (next != 0) heap.pages[next].prev = pred;
    if (const uint16_t c = heap.pages[page].chain) room_remove(heap.room_indexes[c - 1], page);
    heap.pages[page].chain = 0;
    put_page_on_free_list(page);
}

uint16_t bulk_start(int32_t chain) {
    const uint16_t slot = chain < 0 ? open_index() : 0;
    const uint16_t p = get_page();
    if (chain < 0) {
        // The page being filled is the chain at once, with no room to offer
        // until bulk_end lays out its free tail.
        heap.pages[p].room = 0;
        index_new_chain(slot, p);
    }
    bulk_state& bulk = heap.bulk;
    bulk.active = true;
    bulk.page = p;
    bulk.chain = chain < 0 ? p : uint16_t(chain);
    bulk.unit = first_block_unit;
    return bulk.chain;
}

void* bulk_alloc(uint16_t size, mem_handle* out) {
    bulk_state& bulk = heap.bulk;
    if (size > max_block_bytes || !bulk.active) {
        *out = 0;
        return nullptr;
    }
    uint16_t n = packed_block_units(size, uint16_t(page_units - bulk.unit));
    if (n == 0) {
        const uint16_t chain = bulk.chain;
        bulk_end();
        bulk_start(chain);
        n = packed_block_units(size, uint16_t(page_units - bulk.unit));
    }
    const uint16_t d = pack_block(units(bulk.page), bulk.unit, n);
    bulk.unit = uint16_t(bulk.unit + n);
    *out = bulk.page | mem_handle(2u * d) << 16;
    return page_table[bulk.page] + 2u * d;
}

void bulk_end() {
    bulk_state& bulk = heap.bulk;
    if (!bulk.active) return;
    const bool joins = bulk.page != bulk.chain;
    if (joins) prepare_join(bulk.chain);
    bulk.active = false;
    uint16_t* u = units(bulk.page);
    end_packing(u, bulk.unit);
    if (joins) {
        heap.pages[bulk.page].room = largest_free_block(u);
        link_after_first(bulk.chain, bulk.page);
    } else {
        set_room(bulk.page, largest_free_block(u));
    }
}

uint16_t heap_page_count() {
    return heap.page_count;
}

uint16_t heap_fresh_page() {
    return heap.fresh_page;
}

uint16_t heap_page_next(uint16_t page) {
    return heap.pages[page].next;
}

void* heap_alloc_aligned(uint16_t chain, uint16_t size, mem_handle* out) {
    // Blocks are carved from the top of a free block, so when a block comes
    // out misaligned, one unit more taken from the same free block starts
    // aligned (the record then has 2 bytes to spare). A try that still is
    // not, from another free block, is held until one fits.
    const uint16_t bytes = uint16_t((size + 3u) & ~3u);  // an even number of units
    std::vector<mem_handle> held;
    void* p = nullptr;
    for (;;) {
        p = heap_alloc(chain, bytes, out);
        if (!p || (reinterpret_cast<uintptr_t>(p) & 3u) == 0) break;
        heap_free(*out);
        p = heap_alloc(chain, uint16_t(bytes + 2), out);
        if (!p || (reinterpret_cast<uintptr_t>(p) & 3u) == 0) break;
        held.push_back(*out);
    }
    for (mem_handle h : held) heap_free(h);
    return p;
}
