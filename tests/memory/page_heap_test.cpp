/*
 * Tests a heap of 8 KiB pages grouped into chains, by calling it and then reading the raw 16-bit
 * units of its pages. A small set of helpers turns handles into page and unit numbers, and walks
 * chains, free-block lists and the free-page list. The heap is one global object, so the fixture
 * restores limit and handler and restarts it before each test; tests that change the limit must
 * call heap_start again. Fixed cases pin down exact layouts first, followed by exhaustion in child
 * processes. The last two tests run seeded random operations against a model and compare after
 * every step.
 */
#include "memory/page_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "support/editor.h"

namespace {

// Views a page as 16-bit units, the measure used for positions and sizes here. Unit 0 holds the
// unit number of the first free block, or 0 if there is none, so blocks occupy units 1 to 4095.
uint16_t* units(uint16_t page) {
    return reinterpret_cast<uint16_t*>(page_table[page]);
}

// A handle keeps the page index in its low 16 bits and the byte offset of the block's contents
// within that page in its high 16 bits.
uint16_t page_of(mem_handle h) {
    return uint16_t(h & 0xffffu);
}

// Unit of the block's size header.
uint16_t header_of(mem_handle h) {
    // The contents start one unit after the header. A handle with offset 8190 has its contents at
    // unit 4095 and so its header at unit 4094.
    return uint16_t((h >> 16) / 2 - 1);
}

// Follows the next links from the chain's first page. Index 0 ends the walk, which works because
// page 0 is not handed out.
std::vector<uint16_t> chain_pages(uint16_t first) {
    std::vector<uint16_t> pages;
    for (uint16_t p = first; p != 0; p = heap_page_next(p)) pages.push_back(p);
    return pages;
}

// Page 0's own next link is the head of the free-page list, so the walk starts there and leaves 0
// out of the result.
std::vector<uint16_t> free_pages() {
    std::vector<uint16_t> pages;
    for (uint16_t p = heap_page_next(0); p != 0; p = heap_page_next(p)) pages.push_back(p);
    return pages;
}

// {unit, size} of each free block, in list order.
std::vector<std::pair<uint16_t, uint16_t>> free_blocks(uint16_t page) {
    // A free block stores its size in its first unit and the unit number of the next free block in
    // its second, which is why a free block needs at least two units. The bound on the count ends
    // the walk even if a damaged list runs in a circle.
    const uint16_t* u = units(page);
    std::vector<std::pair<uint16_t, uint16_t>> blocks;
    for (uint16_t k = u[0]; k != 0 && blocks.size() < page_units; k = u[k + 1])
        blocks.push_back({k, u[k]});
    return blocks;
}

using blocks = std::vector<std::pair<uint16_t, uint16_t>>;

// An empty page is one free block covering units 1 to 4095. This also shows that freed neighbours
// have been merged completely.
bool is_fresh_chain_page(uint16_t page) {
    return free_blocks(page) == blocks{{1, 4095}};
}

// Allocates and checks that pointer and handle name the same address. EXPECT is used because
// googletest's ASSERT macros return without a value and so cannot stand in a function that returns
// a handle.
mem_handle alloc(uint16_t chain, uint16_t size) {
    mem_handle h = 0;
    void* p = heap_alloc(chain, size, &h);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(p, deref(h));
    return h;
}

// Fills the chain's pages until a fresh page has to be taken; returns it.
uint16_t add_full_page(uint16_t chain) {
    return page_of(alloc(chain, max_block_bytes));
}

class page_heap_test : public testing::Test {
protected:
    void SetUp() override {
        // Limit and handler are put back before the restart, so that a test begins with the full
        // table whatever the one before it set.
        heap_page_table_size = 65535;
        heap_on_exhausted = default_handler;
        heap_start();
    }
    void TearDown() override {
        heap_page_table_size = 65535;
        heap_on_exhausted = default_handler;
    }
    // Copied during static initialization, before a test body can install another handler, so both
    // SetUp and TearDown can restore the heap's own.
    static inline void (*const default_handler)(bool) = heap_on_exhausted;
};

TEST_F(page_heap_test, starts_with_nine_pages_and_hands_out_from_one) {
    // The count includes page 0, so the nine pages are indexes 0 to 8 and the first one handed out
    // is 1.
    EXPECT_EQ(heap_page_count(), 9);
    EXPECT_EQ(heap_fresh_page(), 1);
    EXPECT_TRUE(free_pages().empty());
    const uint16_t c = new_chain();
    EXPECT_EQ(c, 1);
    EXPECT_TRUE(is_fresh_chain_page(c));
    EXPECT_EQ(heap_page_next(c), 0);
    EXPECT_EQ(get_page(), 2);
}

TEST_F(page_heap_test, starting_again_gives_a_fresh_heap) {
    const uint16_t c = new_chain();
    // Twenty full pages push the heap past its starting nine, and one more page goes on the free
    // list, so the restart has both growth and a non-empty list to undo.
    for (int i = 0; i < 20; ++i) add_full_page(c);
    release_page(get_page());
    heap_start();
    EXPECT_EQ(heap_page_count(), 9);
    EXPECT_EQ(heap_fresh_page(), 1);
    EXPECT_TRUE(free_pages().empty());
    EXPECT_EQ(get_page(), 1);
}

TEST_F(page_heap_test, pages_beyond_the_start_are_obtained_one_ahead) {
    for (uint16_t want = 1; want <= 20; ++want) {
        EXPECT_EQ(get_page(), want);
        EXPECT_EQ(heap_fresh_page(), want + 1);
        // The page after the one just handed out already exists. With page 7 out, indexes 0 to 8
        // suffice and the count stays 9; handing out page 8 makes page 9 the next one and raises
        // the count to 10.
        EXPECT_EQ(heap_page_count(), std::max(9, want + 2));
    }
}

TEST_F(page_heap_test, largest_block_fills_the_page_and_the_next_takes_a_new_page) {
    const uint16_t c = new_chain();
    const mem_handle big = alloc(c, max_block_bytes);
    // The block's header is unit 1, so its contents begin at unit 2, byte offset 4. The size unit
    // reads 4095: one header unit and 4094 units of contents. Unit 0 becomes 0 because no free
    // block remains.
    EXPECT_EQ(big, c | mem_handle(4) << 16);
    EXPECT_EQ(units(c)[0], 0);
    EXPECT_EQ(units(c)[1], 4095);

    // Even one byte no longer fits on the first page. The page taken for it keeps 4093 free units,
    // too few for the full-page blocks that follow, so each of those needs a page of its own.
    const mem_handle second = alloc(c, 1);
    const uint16_t p2 = page_of(second);
    EXPECT_NE(p2, c);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, p2}));

    // A third page also goes right after the first, ahead of the second.
    const uint16_t p3 = add_full_page(c);
    const uint16_t p4 = add_full_page(c);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, p4, p3, p2}));
}

TEST_F(page_heap_test, smallest_requests_are_carved_from_the_top) {
    const uint16_t c = new_chain();
    const mem_handle one = alloc(c, 1);
    // One byte needs a header and one unit of contents, so the block is cut from units 4094 and
    // 4095 and its contents sit at byte 8190. The free block below keeps its start at unit 1 and
    // only shrinks, from 4095 to 4093 units.
    EXPECT_EQ(one, c | mem_handle(8190) << 16);
    EXPECT_EQ(units(c)[4094], 2);
    EXPECT_EQ(free_blocks(c), (blocks{{1, 4093}}));

    const mem_handle zero = alloc(c, 0);
    // A 0-byte block is a lone header unit. Its contents address is the address of the next
    // block's header, so nothing may be written there.
    EXPECT_EQ(header_of(zero), 4093);
    EXPECT_EQ(units(c)[4093], 1);
    EXPECT_EQ(zero >> 16, 2u * 4094);  // just after the header
    EXPECT_EQ(free_blocks(c), (blocks{{1, 4092}}));

    heap_free(zero);
    // A single unit is too small to hold a free block's size and link, but here it borders the
    // free block below and simply extends it.
    EXPECT_EQ(free_blocks(c), (blocks{{1, 4093}}));
    heap_free(one);
    EXPECT_TRUE(is_fresh_chain_page(c));
}

TEST_F(page_heap_test, zero_byte_block_between_allocated_blocks_comes_back_with_its_neighbour) {
    const uint16_t c = new_chain();
    const mem_handle top = alloc(c, 10);
    const mem_handle zero = alloc(c, 0);
    const mem_handle below = alloc(c, 20);
    // Fill the rest so that no free block touches the 0-byte block.
    const mem_handle rest = alloc(c, uint16_t(2 * (free_blocks(c)[0].second - 1)));
    EXPECT_EQ(units(c)[0], 0);

    heap_free(zero);
    heap_free(top);
    heap_free(rest);
    // The block called below is still allocated and separates the free space under it from the
    // free space above it, hence two free blocks. Freeing it must join everything, including the
    // single unit of the 0-byte block.
    EXPECT_EQ(free_blocks(c).size(), 2u);
    heap_free(below);
    EXPECT_TRUE(is_fresh_chain_page(c));
}

// One request against a free block of 94 units, with the free list expected afterwards.
struct remainder_case {
    uint16_t need;        // units asked for, header included
    uint16_t block_size;  // size unit of the block handed out
    blocks free_after;
};

TEST_F(page_heap_test, remainder_too_small_for_a_free_block_is_handed_out_whole) {
    // The free block at unit 1 has 94 units once the top 4001 are taken.
    const remainder_case cases[] = {
        {94, 94, {}},
        {93, 94, {}},
        {92, 92, {{1, 2}}},
    };
    for (const remainder_case& t : cases) {
        SCOPED_TRACE(t.need);
        heap_start();
        const uint16_t c = new_chain();
        // 8000 bytes take 4000 units and a header, leaving 4095 - 4001 = 94.
        const mem_handle top = alloc(c, 8000);
        ASSERT_EQ(free_blocks(c), (blocks{{1, 94}}));

        const mem_handle h = alloc(c, uint16_t(2 * (t.need - 1)));
        EXPECT_EQ(units(c)[header_of(h)], t.block_size);
        EXPECT_EQ(free_blocks(c), t.free_after);

        // Freeing goes by the size unit, not by the request. Were the extra unit not counted
        // there, the free block would come back with 93 units.
        heap_free(h);
        EXPECT_EQ(free_blocks(c), (blocks{{1, 94}}));
        heap_free(top);
        EXPECT_TRUE(is_fresh_chain_page(c));
    }
}

TEST_F(page_heap_test, adjacent_freed_blocks_merge_in_every_order) {
    // Page laid out bottom to top: low guard, a, b, c, high guard.
    const std::array<std::array<int, 3>, 6> orders = {{
        {1, 0, 2}, {1, 2, 0}, {0, 1, 2}, {0, 2, 1}, {2, 1, 0}, {2, 0, 1},
    }};
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::Message() << order[0] << order[1] << order[2]);
        heap_start();
        const uint16_t c = new_chain();
        alloc(c, 100);
        std::array<mem_handle, 3> mid;
        // Blocks are carved from the top downwards, so the one allocated last lies lowest. Filling
        // mid from index 2 to 0 puts mid[0] at the lowest address.
        mid[2] = alloc(c, 30);
        mid[1] = alloc(c, 50);
        mid[0] = alloc(c, 70);
        alloc(c, uint16_t(2 * (free_blocks(c)[0].second - 1)));
        ASSERT_EQ(units(c)[0], 0);

        const uint16_t start = header_of(mid[0]);
        for (int i : order) heap_free(mid[i]);
        // The blocks of 70, 50 and 30 bytes take 36, 26 and 16 units with their headers. The
        // merged block has 78 units and starts at the lowest header, and the two guards keep it
        // from reaching any further.
        EXPECT_EQ(free_blocks(c), (blocks{{start, 36 + 26 + 16}}));
    }
}

TEST_F(page_heap_test, emptied_page_leaves_its_chain_unless_it_is_the_first) {
    const uint16_t c = new_chain();
    const mem_handle first_block = alloc(c, max_block_bytes);
    const mem_handle b2 = alloc(c, 100);
    const uint16_t p2 = page_of(b2);
    // Page p2 has to be full, or the next 100 bytes would go there and no third page would be
    // taken.
    const mem_handle fill2 = alloc(c, uint16_t(2 * (free_blocks(p2)[0].second - 1)));
    const mem_handle b3 = alloc(c, 100);
    const uint16_t p3 = page_of(b3);
    ASSERT_EQ(chain_pages(c), (std::vector<uint16_t>{c, p3, p2}));

    // p3 sits in the middle of the chain, p2 at its end.
    heap_free(b3);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, p2}));
    EXPECT_EQ(free_pages(), (std::vector<uint16_t>{p3}));

    // With fill2 still on it, p2 has to stay in the chain; it leaves when its last block goes. It
    // then heads the free-page list, ahead of p3, which was released earlier.
    heap_free(b2);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, p2}));
    heap_free(fill2);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c}));
    EXPECT_EQ(free_pages(), (std::vector<uint16_t>{p2, p3}));

    // A chain is named by its first page, so that page stays in place when it becomes empty and
    // the number c remains usable.
    heap_free(first_block);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c}));
    EXPECT_TRUE(is_fresh_chain_page(c));
    EXPECT_EQ(free_pages(), (std::vector<uint16_t>{p2, p3}));
    EXPECT_EQ(page_of(alloc(c, 10)), c);
}

TEST_F(page_heap_test, allocation_tries_pages_in_ascending_index_order) {
    // Two blocks fill each further page exactly, so freeing one leaves the
    // page in the chain with room.
    const uint16_t c = new_chain();
    const mem_handle a = alloc(c, max_block_bytes);
    // 4000 bytes take 2001 units and 4186 bytes take 2094, together the 4095 units of a page.
    const mem_handle b1 = alloc(c, 4000);
    const mem_handle b2 = alloc(c, 4186);
    const mem_handle d1 = alloc(c, 4000);
    const mem_handle d2 = alloc(c, 4186);
    const uint16_t low = page_of(b1), high = page_of(d1);
    ASSERT_EQ(page_of(b2), low);
    ASSERT_EQ(page_of(d2), high);
    ASSERT_LT(low, high);
    ASSERT_EQ(units(low)[0], 0);
    ASSERT_EQ(chain_pages(c), (std::vector<uint16_t>{c, high, low}));

    // The lower index wins though it comes later in the chain, and the
    // first page wins once it has room.
    heap_free(d2);
    heap_free(b2);
    EXPECT_EQ(page_of(alloc(c, 50)), low);
    EXPECT_EQ(page_of(alloc(c, 50)), low);
    heap_free(a);
    EXPECT_EQ(page_of(alloc(c, 50)), c);
}

TEST_F(page_heap_test, lowest_page_with_room_is_found_across_the_whole_index_range) {
    const uint16_t c = new_chain();
    ASSERT_EQ(c, 1);
    const mem_handle on_first = alloc(c, max_block_bytes);
    // Park pages 20, 300 and 5000 so that the chain takes them in that order:
    // each index is far above the chain's others, and each page is linked
    // ahead of the lower ones.
    while (heap_fresh_page() <= 5000) get_page();
    for (uint16_t p : {5000, 300, 20}) release_page(p);
    std::vector<uint16_t> pages;
    std::vector<mem_handle> halves;
    for (int i = 0; i < 3; ++i) {
        const mem_handle keep = alloc(c, 4000);
        halves.push_back(alloc(c, 4186));  // the two fill the page exactly
        ASSERT_EQ(page_of(halves.back()), page_of(keep));
        pages.push_back(page_of(keep));
    }
    ASSERT_EQ(pages, (std::vector<uint16_t>{20, 300, 5000}));
    ASSERT_EQ(chain_pages(c), (std::vector<uint16_t>{c, 5000, 300, 20}));

    // Room appears from the highest page down to the lowest. The requests that follow each fill
    // one of the gaps exactly and must still go 20, 300, 5000.
    for (int i = 2; i >= 0; --i) heap_free(halves[i]);
    for (uint16_t p : pages) EXPECT_EQ(page_of(alloc(c, 4186)), p);
    heap_free(on_first);
    EXPECT_EQ(page_of(alloc(c, 4186)), c);
    // The first page had 4095 units, of which the last request took 2094, so it still serves these
    // 100 bytes and the chain does not grow.
    EXPECT_EQ(page_of(alloc(c, 100)), c);
    EXPECT_EQ(chain_pages(c).size(), 4u);
}

TEST_F(page_heap_test, page_that_left_its_chain_serves_it_again_only_once_it_is_back) {
    const uint16_t c = new_chain();
    alloc(c, max_block_bytes);
    const mem_handle a = alloc(c, max_block_bytes);
    const mem_handle b = alloc(c, max_block_bytes);
    const uint16_t low = page_of(a), high = page_of(b);
    ASSERT_LT(low, high);

    // It left with all its room, but is no longer the chain's to offer.
    heap_free(a);
    // The emptied page went to the head of the free-page list, so it comes straight back, now
    // owned by the test. Overwriting it makes sure that nothing the chain later relies on is still
    // read from there.
    ASSERT_EQ(get_page(), low);
    std::memset(page_table[low], 0x55, page_bytes);
    const mem_handle x = alloc(c, 100);
    const uint16_t other = page_of(x);
    EXPECT_NE(other, low);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, other, high}));

    // Released and taken again for the chain, it is its lowest page.
    release_page(low);
    // 8100 bytes need 4051 units, while the page called other has 4095 - 51 = 4044 left. The chain
    // has to take a page, and the one just released is first in line.
    EXPECT_EQ(page_of(alloc(c, 8100)), low);  // more than other has left
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, low, other, high}));
    heap_free(b);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, low, other}));
    EXPECT_EQ(free_pages(), (std::vector<uint16_t>{high}));
    // The low page has 44 units left. 50 bytes need 26 and fit, leaving 18; 100 bytes need 51 and
    // therefore go to the next page up.
    EXPECT_EQ(page_of(alloc(c, 50)), low);
    EXPECT_EQ(page_of(alloc(c, 100)), other);
}

TEST_F(page_heap_test, chains_do_not_share_space) {
    const uint16_t c1 = new_chain();
    const uint16_t c2 = new_chain();
    alloc(c1, max_block_bytes);
    const mem_handle h = alloc(c1, 10);
    // The first page of c2 is empty and has a lower index than any page c1 could newly take, yet a
    // full c1 must leave it alone.
    EXPECT_NE(page_of(h), c2);
    EXPECT_TRUE(is_fresh_chain_page(c2));
    EXPECT_EQ(page_of(alloc(c2, 10)), c2);
}

TEST_F(page_heap_test, released_pages_are_reused_last_in_first_out) {
    const uint16_t c = new_chain();
    // The first call fills c itself, so five calls make a chain of five pages.
    for (int i = 0; i < 5; ++i) add_full_page(c);
    const std::vector<uint16_t> chain = chain_pages(c);
    ASSERT_EQ(chain.size(), 5u);
    const uint16_t fresh = heap_fresh_page();

    const uint16_t raw = get_page();
    release_page(raw);
    release_chain(c);
    // The chain goes onto the free-page list in its own order, with its first page at the head, in
    // front of the raw page released before it. Once the list is used up, the count of fresh pages
    // continues after raw, which had taken index fresh.
    EXPECT_EQ(heap_page_next(0), c);
    for (uint16_t want : chain) EXPECT_EQ(get_page(), want);
    EXPECT_EQ(get_page(), raw);
    EXPECT_EQ(get_page(), fresh + 1);

    // A page from the free list comes back unlinked.
    const uint16_t again = new_chain();
    // Released and taken again, the page must not carry over the link it had while it was on the
    // free-page list.
    release_chain(again);
    EXPECT_EQ(new_chain(), again);
    EXPECT_EQ(heap_page_next(again), 0);
}

TEST_F(page_heap_test, freeing_handle_zero_does_nothing) {
    const uint16_t c = new_chain();
    alloc(c, 10);
    const blocks before = free_blocks(c);
    heap_free(0);
    EXPECT_EQ(free_blocks(c), before);
}

TEST_F(page_heap_test, oversized_request_gives_nothing) {
    const uint16_t c = new_chain();
    // Starts as 1 so that the check below shows the handle being cleared, not merely left alone.
    mem_handle h = 1;
    EXPECT_EQ(heap_alloc(c, max_block_bytes + 1, &h), nullptr);
    EXPECT_EQ(h, 0u);
    EXPECT_TRUE(is_fresh_chain_page(c));
    EXPECT_EQ(chain_pages(c).size(), 1u);
}

TEST_F(page_heap_test, handles_are_never_zero_and_addresses_stay_put) {
    const uint16_t c = new_chain();
    std::vector<std::pair<mem_handle, void*>> kept;
    for (int i = 0; i < 3000; ++i) {
        mem_handle h = 0;
        // Sizes run from 0 to 96 bytes, so 0-byte blocks are covered too. Page and offset are both
        // nonzero in a handle, which leaves 0 free to mean no block.
        void* p = heap_alloc(c, uint16_t(i % 97), &h);
        ASSERT_NE(h, 0u);
        ASSERT_NE(page_of(h), 0);
        ASSERT_NE(h >> 16, 0u);
        kept.push_back({h, p});
        if (i % 10 == 0)
            for (int j = 0; j < 5; ++j) get_page();  // grow the heap meanwhile
    }
    // About 1500 further pages were taken in between. Pointers handed out earlier stay valid
    // because growing the heap does not move a page.
    for (const auto& [h, p] : kept) EXPECT_EQ(deref(h), p);
}

// Bulk filling

uint16_t size_unit(mem_handle h) {
    return units(page_of(h))[header_of(h)];
}

TEST_F(page_heap_test, bulk_blocks_are_packed_from_offset_two) {
    // Passing -1 starts a new chain and returns its first page. Bulk blocks go upwards from unit
    // 1, the opposite of heap_alloc, which carves from the top.
    const uint16_t c = bulk_start(-1);
    mem_handle a, b, z;
    bulk_alloc(5, &a);
    bulk_alloc(8, &b);
    bulk_alloc(0, &z);
    EXPECT_EQ(a, c | mem_handle(4) << 16);
    EXPECT_EQ(size_unit(a), 4);  // 5 + 2 rounded up to 8 bytes
    // The first block covers units 1 to 4, so the second has its header at unit 5 and its contents
    // at byte 12. Its 8 bytes and header make 5 units, which puts the third header at unit 10 and
    // its contents at byte 22.
    EXPECT_EQ(b >> 16, 12u);
    EXPECT_EQ(size_unit(b), 5);
    EXPECT_EQ(z >> 16, 22u);
    EXPECT_EQ(size_unit(z), 2);  // never less than 4 bytes
    bulk_end();
    // The three blocks end before unit 12. Closing turns the rest, 4096 - 12 = 4084 units, into
    // one free block.
    EXPECT_EQ(free_blocks(c), (blocks{{12, 4084}}));
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c}));
}

struct bulk_tail_case {
    uint16_t left;        // bytes left on the page being filled
    uint16_t size;        // next request
    bool same_page;
    uint16_t block_bytes;  // size of the block handed out, header included
};

TEST_F(page_heap_test, bulk_tail_is_taken_whole_or_starts_a_new_page) {
    // A request takes its size plus 2, rounded up to even, and at least 4 bytes. With 8 left, 3
    // bytes need 6 and would strand 2, less than a free block, so all 8 are taken; 0 bytes need 4
    // and leave a usable 4; 7 bytes need 10 and open a new page.
    const bulk_tail_case cases[] = {
        {8, 3, true, 8}, {8, 0, true, 4},   {8, 6, true, 8},  {8, 7, false, 10},
        {10, 6, true, 10}, {12, 6, true, 8}, {4, 2, true, 4},  {4, 3, false, 6},
    };
    for (const bulk_tail_case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.left << " left, size " << t.size);
        heap_start();
        const uint16_t c = bulk_start(-1);
        mem_handle first, next;
        // The two 2s are unit 0 and this block's own header. For 8 left, the request is 8180
        // bytes, and the block runs from byte 2 to byte 8184.
        bulk_alloc(uint16_t(page_bytes - 2 - t.left - 2), &first);
        ASSERT_EQ(page_of(first), c);
        bulk_alloc(t.size, &next);
        EXPECT_EQ(page_of(next) == c, t.same_page);
        EXPECT_EQ(2 * size_unit(next), t.block_bytes);
        bulk_end();
        if (t.same_page) {
            const uint16_t left = uint16_t(t.left - t.block_bytes);
            EXPECT_EQ(units(c)[0] == 0, left == 0);
            EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c}));
        } else {
            // The closed page keeps its tail as a free block; the new page
            // joins right after the first.
            EXPECT_EQ(free_blocks(c), (blocks{{uint16_t(4096 - t.left / 2), uint16_t(t.left / 2)}}));
            EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, page_of(next)}));
            EXPECT_EQ(next >> 16, 4u);
        }
    }
}

TEST_F(page_heap_test, bulk_into_an_existing_chain_links_after_its_first_page) {
    const uint16_t c = new_chain();
    alloc(c, max_block_bytes);
    const uint16_t old = add_full_page(c);
    // An existing chain is named by its first page, which is also returned. Blocks go on a newly
    // taken page, not into room on the pages already there.
    EXPECT_EQ(bulk_start(c), c);
    mem_handle h;
    bulk_alloc(100, &h);
    const uint16_t filled = page_of(h);
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, old}));  // not before bulk_end
    bulk_end();
    EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c, filled, old}));
}

TEST_F(page_heap_test, bulk_pages_serve_ordinary_allocation_and_freeing) {
    const uint16_t c = bulk_start(-1);
    std::vector<mem_handle> lines;
    // 80 lines of 100 bytes fill a page but for a 30-byte tail.
    for (int i = 0; i < 300; ++i) {
        mem_handle h;
        // The line number, cut to a byte, marks the contents, so that the lines left over at the
        // end can be recognised.
        std::memset(bulk_alloc(100, &h), i, 100);
        lines.push_back(h);
    }
    bulk_end();
    const std::vector<uint16_t> pages = chain_pages(c);
    // Each line takes 51 units, so a page holds 80 and keeps 15 units free. 300 lines make three
    // such pages and one with 60 lines.
    ASSERT_EQ(pages.size(), 4u);

    // The tails serve heap_alloc, lowest page first, carved from the top.
    const uint16_t lowest = *std::min_element(pages.begin(), pages.end());
    const blocks tail = free_blocks(lowest);
    ASSERT_EQ(tail.size(), 1u);
    const mem_handle h = alloc(c, 10);
    EXPECT_EQ(page_of(h), lowest);
    // 10 bytes need 6 units, and they come off the upper end of the tail.
    EXPECT_EQ(header_of(h), tail[0].first + tail[0].second - 6);

    // Freeing every line of a non-first page gives the page back.
    const uint16_t second = pages[1];
    for (mem_handle line : lines)
        if (page_of(line) == second) heap_free(line);
    EXPECT_EQ(free_pages(), (std::vector<uint16_t>{second}));
    for (size_t i = 0; i < lines.size(); ++i) {
        if (page_of(lines[i]) != second) {
            EXPECT_EQ(static_cast<uint8_t*>(deref(lines[i]))[99], uint8_t(i));
        }
    }
}

// The hint that pages are about to be taken

// A hint prepares memory and nothing else: the pages handed out after it,
// far past the first region and up to the limit, are the same and hold what
// is written into them; starting again while pages are being prepared is
// safe; a fork child can hint too (it has no thread of the parent's).
TEST_F(page_heap_test, expecting_pages_changes_nothing_but_their_memory) {
    heap_page_table_size = 2000;
    heap_start();
    heap_expect_pages(100000);  // more than the table holds
    std::vector<uint16_t> pages;
    // With a table of 2000 the last index handed out is 1998, so this takes every page there is
    // and repeats the hint on the way.
    for (uint16_t want = 1; want <= 1998; ++want) {
        if (want % 300 == 0) heap_expect_pages(1000);
        const uint16_t p = get_page();
        ASSERT_EQ(p, want);
        // Written here and compared after all pages are out, so two indexes sharing memory would
        // show. The value repeats every 256 pages.
        std::memset(page_table[p], uint8_t(p), page_bytes);
        pages.push_back(p);
    }
    for (uint16_t p : pages)
        ASSERT_TRUE(std::all_of(page_table[p], page_table[p] + page_bytes, [p](uint8_t b) { return b == uint8_t(p); }))
            << p;
    heap_expect_pages(0);
    heap_start();
    heap_expect_pages(5000);
    heap_start();
    EXPECT_EQ(get_page(), 1);

    EXPECT_CHILD_PASSES([] {
        heap_start();
        heap_expect_pages(5000);
        for (int i = 0; i < 600; ++i) std::memset(page_table[get_page()], 1, page_bytes);
        heap_start();
    });
}

// Page limit and exhaustion

TEST_F(page_heap_test, lowered_limit_still_hands_out_all_but_the_last_two_indexes) {
    heap_page_table_size = 16;
    heap_start();
    // Index 0 is not handed out and the two highest are held back: 16 entries give pages 1 to 14,
    // with 15 as the next fresh index.
    for (uint16_t want = 1; want <= 14; ++want) ASSERT_EQ(get_page(), want);
    EXPECT_EQ(heap_page_count(), 16);
    EXPECT_EQ(heap_fresh_page(), 15);
}

TEST_F(page_heap_test, released_pages_are_reused_without_reaching_the_limit) {
    heap_page_table_size = 16;
    heap_start();
    std::vector<uint16_t> pages;
    // These are all the pages the limit allows, so anything the loop below did not get from the
    // free-page list would call the handler and end the process.
    for (int i = 0; i < 14; ++i) pages.push_back(get_page());
    for (int round = 0; round < 100; ++round) {
        release_page(pages[3]);
        release_page(pages[7]);
        ASSERT_EQ(get_page(), pages[7]);
        ASSERT_EQ(get_page(), pages[3]);
    }
    const uint16_t c = pages[0];
    // A single page from get_page is released here as a chain of one.
    release_chain(c);
    EXPECT_EQ(new_chain(), c);
}

// Other tests in the binary may leave threads running; a re-executed child
// does not inherit them.
class page_heap_DeathTest : public page_heap_test {
protected:
    void SetUp() override {
        // The style is a process-wide flag, so the old value is kept and restored for the other
        // suites. googletest also runs suites whose names end in DeathTest before the rest.
        saved_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        page_heap_test::SetUp();
    }
    void TearDown() override {
        GTEST_FLAG_SET(death_test_style, saved_style);
        page_heap_test::TearDown();
    }
    std::string saved_style;
};

TEST_F(page_heap_DeathTest, page_limit_ends_the_process_with_status_23) {
    EXPECT_EXIT(
        {
            heap_page_table_size = 16;
            heap_start();
            for (int i = 0; i < 14; ++i) get_page();
            get_page();
            _exit(0);
        },
        testing::ExitedWithCode(23), "");
}

TEST_F(page_heap_DeathTest, chain_growth_reaches_the_limit_too) {
    // Two blocks of 2001 units fit on a page, so the 38 pages that 40 entries allow are used up
    // after 76 of the 1000 allocations. Reaching _exit(0) would mean that the limit was not
    // enforced, and the status would not match.
    EXPECT_EXIT(
        {
            heap_page_table_size = 40;
            heap_start();
            const uint16_t c = new_chain();
            for (int i = 0; i < 1000; ++i) alloc(c, 4000);
            _exit(0);
        },
        testing::ExitedWithCode(23), "");
}

// Carries the handler's argument out of the heap, so that a test can go on after exhaustion
// instead of ending the process.
struct exhausted_signal : std::runtime_error {
    bool out_of_memory;
    explicit exhausted_signal(bool oom) : std::runtime_error("exhausted"), out_of_memory(oom) {}
};

[[noreturn]] void throw_exhausted(bool out_of_memory) {
    throw exhausted_signal(out_of_memory);
}

TEST_F(page_heap_test, limit_calls_the_handler_and_leaves_the_heap_usable) {
    heap_page_table_size = 16;
    heap_start();
    heap_on_exhausted = throw_exhausted;
    for (int i = 0; i < 14; ++i) get_page();
    // The second attempt shows that the first one changed nothing: the same exception arrives, and
    // fresh index and page count stay where they were.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            get_page();
            ADD_FAILURE() << "a page past the limit was handed out";
        } catch (const exhausted_signal& e) {
            EXPECT_FALSE(e.out_of_memory);
        }
        EXPECT_EQ(heap_fresh_page(), 15);
        EXPECT_EQ(heap_page_count(), 16);
    }
    // A released page can be taken even at the limit, since it needs no new index.
    release_page(9);
    EXPECT_EQ(get_page(), 9);
}

// Caps the address space a little above what the process uses now, so that
// the system refuses pages long before the page table is full.
bool cap_address_space() {
    // The first number in statm is the size of the address space in system pages. If it cannot be
    // read it stays 0 and the function reports failure.
    long vm_pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &vm_pages) != 1) vm_pages = 0;
        std::fclose(f);
    }
    rlimit lim;
    if (vm_pages == 0 || getrlimit(RLIMIT_AS, &lim) != 0) return false;
    // Adds 64 MiB to the present size. A full table of 8 KiB pages would need about 512 MiB, so
    // memory is refused well before the index limit.
    const rlim_t room = rlim_t(vm_pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(64) << 20);
    if (lim.rlim_max == RLIM_INFINITY || lim.rlim_max > room) lim.rlim_max = room;
    // Both limits come down, and an unprivileged process cannot raise the hard one again, so this
    // belongs in a child that is about to exit.
    lim.rlim_cur = lim.rlim_max;
    return setrlimit(RLIMIT_AS, &lim) == 0;
}

// Separate codes let the parent tell refused memory (24) from a full table (25); the test uses 26
// when the cap could not be set.
[[noreturn]] void exit_by_cause(bool out_of_memory) {
    _exit(out_of_memory ? 24 : 25);
}

TEST_F(page_heap_DeathTest, refused_page_calls_the_handler_for_out_of_memory) {
    EXPECT_EXIT(
        {
            heap_on_exhausted = exit_by_cause;
            if (!cap_address_space()) _exit(26);
            for (;;) get_page();
        },
        testing::ExitedWithCode(24), "");
}

// Random allocation and freeing against a model of the live blocks.

struct live_block {
    // What the model knows of one allocated block. The size is the one requested, which may be
    // less than the block holds, and chain is an index into the test's list of chains, not a page
    // number.
    mem_handle handle;
    uint8_t* addr;
    uint16_t size;
    uint8_t seed;  // where in the pattern its contents start
    size_t chain;
};

// A linear congruential generator whose state wraps at 64 bits. Fixed seeds give the same sequence
// on every platform, so a step number from a failure can be reached again. The result comes from
// the high bits because the low ones repeat after short periods. below needs n above 0.
struct rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

uint16_t random_size(rng& r) {
    // Seven in ten requests are below 300 bytes. The others aim at the edges: tiny blocks,
    // anything up to the maximum, and sizes of which only a few fit on a page.
    switch (r.below(10)) {
    case 0: return uint16_t(r.below(4));  // 0 to 3 bytes
    case 1: return uint16_t(r.below(max_block_bytes + 1));
    case 2: return uint16_t(2000 + r.below(2000));
    default: return uint16_t(r.below(300));
    }
}

// A byte sequence that does not repeat within a block.
const std::vector<uint8_t>& pattern() {
    static const std::vector<uint8_t> bytes = [] {
        // The 256 extra bytes let a block of the largest size start at any seed from 0 to 255
        // without reading past the end.
        std::vector<uint8_t> v(max_block_bytes + 256);
        uint32_t x = 1;
        for (uint8_t& b : v) b = uint8_t((x = x * 1103515245u + 12345u) >> 16);
        return v;
    }();
    return bytes;
}

void fill(const live_block& b) {
    std::memcpy(b.addr, pattern().data() + b.seed, b.size);
}

bool intact(const live_block& b) {
    return std::memcmp(b.addr, pattern().data() + b.seed, b.size) == 0;
}

// Here need counts units with the header, and a single free block has to be large enough; the sum
// of several does not help.
bool has_room(uint16_t page, uint16_t need) {
    for (auto [k, size] : free_blocks(page))
        if (size >= need) return true;
    return false;
}

// Every page of every chain is tiled exactly by its free blocks and the live
// blocks on it; free blocks are in address order and never adjacent; only a
// chain's first page may be empty.
void check_heap(const std::vector<uint16_t>& chains, const std::vector<live_block>& live) {
    // Collects free and live blocks of each page for the tiling check at the end. ASSERT only
    // leaves this function, so callers must look at HasFatalFailure afterwards.
    std::map<uint16_t, std::vector<std::pair<uint16_t, uint16_t>>> tiles;  // page -> {unit, size}
    std::map<uint16_t, size_t> owner;
    for (size_t ci = 0; ci < chains.size(); ++ci) {
        const std::vector<uint16_t> pages = chain_pages(chains[ci]);
        ASSERT_LT(pages.size(), 200u) << "chain loops";
        for (uint16_t p : pages) {
            ASSERT_TRUE(owner.emplace(p, ci).second) << "page " << p << " in two chains";
            const blocks fb = free_blocks(p);
            for (size_t i = 0; i < fb.size(); ++i) {
                ASSERT_GE(fb[i].second, 2) << "page " << p;
                if (i > 0) {
                    ASSERT_LT(fb[i - 1].first, fb[i].first) << "page " << p << " free list out of order";
                    // Strictly less, since equality would mean touching blocks: a free block {1,
                    // 2} followed by one at unit 3 should have been merged.
                    ASSERT_LT(fb[i - 1].first + fb[i - 1].second, fb[i].first)
                        << "page " << p << " unmerged neighbours";
                }
                tiles[p].push_back(fb[i]);
            }
            if (p != chains[ci]) {
                ASSERT_FALSE(is_fresh_chain_page(p)) << "empty page " << p << " left in its chain";
            }
        }
    }
    for (uint16_t p : free_pages()) ASSERT_EQ(owner.count(p), 0u) << "page " << p << " free and chained";

    for (const live_block& b : live) {
        const uint16_t p = page_of(b.handle);
        ASSERT_EQ(deref(b.handle), b.addr);
        ASSERT_TRUE(owner.count(p) && owner[p] == b.chain) << "block outside its chain";
        const uint16_t h = header_of(b.handle);
        // The size unit may exceed the request. A block can include a remainder of one unit, and a
        // freed one-unit block, which cannot be a free block itself, has to be counted in the live
        // block below it for the tiling to close.
        ASSERT_GE(units(p)[h], (b.size + 1) / 2 + 1);
        tiles[p].push_back({h, units(p)[h]});
        ASSERT_TRUE(intact(b)) << "block " << b.handle << " overwritten";
    }
    for (auto& [p, t] : tiles) {
        std::sort(t.begin(), t.end());
        // Unit 0 is the list head, so tiles begin at 1. Each must start where the previous one
        // ended, and the last must end at 4096; a unit lost or counted twice breaks the sequence.
        uint32_t at = 1;
        for (auto [k, size] : t) {
            ASSERT_EQ(k, at) << "page " << p << ": gap or overlap at unit " << at;
            at += size;
        }
        ASSERT_EQ(at, page_units) << "page " << p;
    }
}

TEST_F(page_heap_test, random_allocation_keeps_every_page_consistent) {
    rng r{12345};
    std::vector<uint16_t> chains = {new_chain(), new_chain(), new_chain()};
    std::vector<live_block> live;

    for (int step = 0; step < 8000; ++step) {
        // Alternate growing and shrinking phases so that chains reach many
        // pages and also empty pages again.
        const bool growing = step / 1000 % 2 == 0;
        const uint32_t action = r.below(1000);
        if (action < (growing ? 700u : 300u) || live.empty()) {
            const size_t ci = r.below(uint32_t(chains.size()));
            const uint16_t chain = chains[ci];
            const uint16_t size = random_size(r);
            const uint16_t need = uint16_t((size + 1) / 2 + 1);
            const std::vector<uint16_t> before = chain_pages(chain);
            // Worked out before the call, which changes the free lists. 0 stands for no page with
            // room, and the chain then has to grow by a page directly behind its first.
            uint16_t expected = 0;
            for (uint16_t p : before)
                if (has_room(p, need) && (expected == 0 || p < expected)) expected = p;

            live_block b{};
            b.addr = static_cast<uint8_t*>(heap_alloc(chain, size, &b.handle));
            b.size = size;
            b.seed = uint8_t(r.next());
            b.chain = ci;
            ASSERT_NE(b.addr, nullptr);
            const uint16_t got = page_of(b.handle);
            if (expected != 0) {
                ASSERT_EQ(got, expected) << "step " << step;
            } else {
                ASSERT_EQ(std::count(before.begin(), before.end(), got), 0) << "step " << step;
                ASSERT_EQ(heap_page_next(chain), got) << "step " << step;
            }
            fill(b);
            live.push_back(b);
        } else if (action < 998) {
            const size_t i = r.below(uint32_t(live.size()));
            heap_free(live[i].handle);
            // The order of live blocks does not matter, so the last one fills the gap.
            live[i] = live.back();
            live.pop_back();
        } else {
            // Drop a whole chain and start it again.
            const size_t ci = r.below(uint32_t(chains.size()));
            // Releasing the chain ends all its blocks at once without freeing them singly. The
            // model must drop them too, because their pages can be handed out again immediately.
            release_chain(chains[ci]);
            std::erase_if(live, [ci](const live_block& b) { return b.chain == ci; });
            chains[ci] = new_chain();
        }
        check_heap(chains, live);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
    }
    // Emptying everything leaves only the chains' first pages, all fresh.
    for (const live_block& b : live) heap_free(b.handle);
    for (uint16_t c : chains) {
        EXPECT_EQ(chain_pages(c), (std::vector<uint16_t>{c}));
        EXPECT_TRUE(is_fresh_chain_page(c));
    }
}


// Chains spread over page indexes from 1 to above 4096, grown by allocation
// and by bulk loading, emptied page by page and released: every allocation
// must land on the lowest-numbered page of its chain with room, and pages
// must join and leave the chains and the free-page list in order.
TEST_F(page_heap_test, random_chains_take_their_lowest_page_with_room) {
    rng r{2024};
    // The free-page list hands these out in shuffled order.
    std::vector<uint16_t> free_model;  // back: the head of the free-page list
    for (int i = 0; i < 4400; ++i) free_model.push_back(get_page());
    // Shuffles from the back, swapping each entry with one at or before it. Released in this
    // order, the last entry becomes the head of the heap's list, so the heap's list reads as the
    // model backwards.
    for (size_t i = free_model.size() - 1; i > 0; --i)
        std::swap(free_model[i], free_model[r.below(uint32_t(i + 1))]);
    for (uint16_t p : free_model) release_page(p);
    ASSERT_EQ(free_pages(), std::vector<uint16_t>(free_model.rbegin(), free_model.rend()));

    constexpr size_t chain_count = 5;
    std::vector<std::vector<uint16_t>> order(chain_count);  // each chain's pages, chain order
    std::vector<live_block> live;
    std::map<uint16_t, int> on_page;  // live blocks per page

    // Predicts the page the heap will take next, so it has to be asked before the heap call. With
    // no released pages left, that is the next fresh index, which the heap advances itself; taken
    // therefore has nothing to remove in that case.
    auto next_page = [&] { return free_model.empty() ? heap_fresh_page() : free_model.back(); };
    auto taken = [&] {
        if (!free_model.empty()) free_model.pop_back();
    };
    // A page joins right behind the chain's first, as in the heap.
    auto joins = [&](size_t ci, uint16_t page) { order[ci].insert(order[ci].begin() + 1, page); };
    auto keep = [&](live_block b) {
        fill(b);
        ++on_page[page_of(b.handle)];
        live.push_back(b);
    };
    // Fills from the page being filled on, then closes it.
    auto bulk_fill = [&](size_t ci, uint16_t page, int count) {
        for (int k = 0; k < count; ++k) {
            const uint16_t next = next_page();
            live_block b{};
            b.size = r.below(8) == 0 ? random_size(r) : uint16_t(r.below(300));
            b.addr = static_cast<uint8_t*>(bulk_alloc(b.size, &b.handle));
            b.seed = uint8_t(r.next());
            b.chain = ci;
            ASSERT_NE(b.addr, nullptr);
            // The request did not fit, so the page being filled was closed and linked, and the
            // predicted one is now in use. A new chain's first page is already in the model and
            // must not be entered twice.
            if (page_of(b.handle) != page) {
                ASSERT_EQ(page_of(b.handle), next);
                taken();
                if (page != order[ci][0]) joins(ci, page);
                page = next;
            }
            keep(b);
        }
        bulk_end();
        if (page != order[ci][0]) joins(ci, page);
    };
    auto start_chain = [&](size_t ci) {
        const uint16_t first = next_page();
        // Half of the chains start empty and half are bulk loaded from their first page on. Both
        // ways take their page from the same place.
        if (r.below(2) == 0) {
            ASSERT_EQ(new_chain(), first);
            taken();
            order[ci] = {first};
        } else {
            ASSERT_EQ(bulk_start(-1), first);
            taken();
            order[ci] = {first};
            bulk_fill(ci, first, int(1 + r.below(100)));
        }
    };
    for (size_t ci = 0; ci < chain_count; ++ci) {
        start_chain(ci);
        if (HasFatalFailure()) return;
    }

    for (int step = 0; step < 20000; ++step) {
        // Phases of 2500 steps alternate between mostly allocating and mostly freeing. Bulk loads
        // come up in 6 of 1000 steps and dropping a chain in 1 of 1000.
        const bool growing = step / 2500 % 2 == 0;
        const uint32_t action = r.below(1000);
        const size_t ci = r.below(chain_count);
        if (action < (growing ? 750u : 250u) || live.empty()) {
            const uint16_t size = random_size(r);
            const uint16_t need = uint16_t((size + 1) / 2 + 1);
            uint16_t expected = 0;
            for (uint16_t p : order[ci])
                if (has_room(p, need) && (expected == 0 || p < expected)) expected = p;
            const uint16_t next = next_page();

            live_block b{};
            b.addr = static_cast<uint8_t*>(heap_alloc(order[ci][0], size, &b.handle));
            b.size = size;
            b.seed = uint8_t(r.next());
            b.chain = ci;
            ASSERT_NE(b.addr, nullptr);
            if (expected != 0) {
                ASSERT_EQ(page_of(b.handle), expected) << "step " << step;
            } else {
                ASSERT_EQ(page_of(b.handle), next) << "step " << step;
                taken();
                joins(ci, next);
            }
            keep(b);
        } else if (action < 993) {
            const size_t i = r.below(uint32_t(live.size()));
            const live_block b = live[i];
            live[i] = live.back();
            live.pop_back();
            // Compared before freeing, because a free block's link is written over the start of
            // its contents.
            ASSERT_TRUE(intact(b)) << "step " << step;
            heap_free(b.handle);
            const uint16_t page = page_of(b.handle);
            // The last block has gone, so a page other than the first must leave its chain and
            // become the head of the free-page list. The page number comes from the handle's bits
            // alone and can be read after the block is freed.
            if (--on_page[page] == 0 && page != order[b.chain][0]) {
                std::erase(order[b.chain], page);
                free_model.push_back(page);
            }
            ASSERT_EQ(chain_pages(order[b.chain][0]), order[b.chain]) << "step " << step;
        } else if (action < 999) {
            // A bulk load into an existing chain.
            const uint16_t page = next_page();
            ASSERT_EQ(bulk_start(order[ci][0]), order[ci][0]);
            taken();
            bulk_fill(ci, page, int(1 + r.below(100)));
        } else {
            release_chain(order[ci][0]);
            // Entered last page first, so that the chain's first page ends up at the back of the
            // model, which is the head of the heap's list. The block counts are dropped so that a
            // page taken again starts from zero.
            for (auto p = order[ci].rbegin(); p != order[ci].rend(); ++p) {
                free_model.push_back(*p);
                on_page.erase(*p);
            }
            std::erase_if(live, [ci](const live_block& b) { return b.chain == ci; });
            start_chain(ci);
        }
        if (HasFatalFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
        ASSERT_EQ(chain_pages(order[ci][0]), order[ci]) << "step " << step;
        // The free-page list can hold thousands of pages and the live blocks are many, so the full
        // comparison runs at every 500th step, while the chain picked in a step is compared each
        // time.
        if (step % 500 == 0) {
            ASSERT_EQ(free_pages(), std::vector<uint16_t>(free_model.rbegin(), free_model.rend()));
            for (const live_block& b : live) ASSERT_TRUE(intact(b)) << "step " << step;
        }
    }
    for (size_t ci = 0; ci < chain_count; ++ci) EXPECT_EQ(chain_pages(order[ci][0]), order[ci]);
    EXPECT_EQ(free_pages(), std::vector<uint16_t>(free_model.rbegin(), free_model.rend()));
}

}  // namespace
