#include "memory/page_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using page = std::array<uint16_t, page_units>;
using blocks = std::vector<std::pair<uint16_t, uint16_t>>;  // {unit, size}

struct tile {
    uint16_t size;  // units, header included
    bool free;
};
constexpr bool F = true;   // a free block
constexpr bool U = false;  // a block in use

// Lays the tiles out from unit 1 on and links the free ones; the data units
// hold a pattern that no size or link is made of.
page lay_out(const std::vector<tile>& tiles) {
    page u;
    u.fill(0xa5a5);
    uint16_t at = first_block_unit;
    uint16_t link = 0;
    for (const tile& t : tiles) {
        u[at] = t.size;
        if (t.free) {
            u[link] = at;
            link = uint16_t(at + 1);
        }
        at = uint16_t(at + t.size);
    }
    u[link] = 0;
    EXPECT_EQ(at, page_units) << "the tiles do not cover the page";
    return u;
}

// Stops at a link out of the page, which it lists with size 0, or at a loop.
blocks free_list(const page& u) {
    blocks list;
    for (uint16_t k = u[0]; k != 0 && list.size() < page_units; k = u[k + 1]) {
        if (k + 1 >= page_units) {
            list.push_back({k, 0});
            break;
        }
        list.push_back({k, u[k]});
    }
    return list;
}

// Walks the blocks by their sizes: each must start where the last ended, and
// the last end where the page does.
void expect_tiled(const page& u) {
    uint32_t at = first_block_unit;
    while (at < page_units) {
        ASSERT_GT(u[at], 0) << "block of no size at unit " << at;
        at += u[at];
    }
    EXPECT_EQ(at, page_units) << "the last block runs past the page";
    // Every free block is one of the tiles.
    for (auto [k, size] : free_list(u)) {
        uint32_t b = first_block_unit;
        while (b < k && u[b] != 0) b += u[b];
        EXPECT_EQ(b, k) << "free block " << k << " is not on a block boundary";
    }
}

const std::vector<tile> fresh = {{whole_page_block, F}};
// Free blocks of 5, 50, 20 and 3900 units at 1, 16, 76 and 196.
const std::vector<tile> mixed = {{5, F}, {10, U}, {50, F}, {10, U}, {20, F}, {100, U}, {3900, F}};

TEST(PageBlocks, FormattedPageIsOneFreeBlock) {
    page u;
    u.fill(0xa5a5);
    format_blocks(u.data());
    EXPECT_EQ(free_list(u), (blocks{{1, 4095}}));
    EXPECT_TRUE(blocks_all_free(u.data()));
    EXPECT_EQ(largest_free_block(u.data()), whole_page_block);
    expect_tiled(u);
}

struct alloc_case {
    const char* what;
    const std::vector<tile>& layout;
    uint16_t n;  // data units asked for
    uint16_t data;  // first data unit handed out, 0 for none
    uint16_t cut;
    blocks free_after;
};

TEST(PageBlocks, AllocationIsFirstFitCarvedFromTheTop) {
    const alloc_case cases[] = {
        {"0 units take only a header, at the very top", fresh, 0, 4096, 4095, {{1, 4094}}},
        {"1 unit", fresh, 1, 4095, 4095, {{1, 4093}}},
        {"remainder of 2 stays free", fresh, 4092, 4, 4095, {{1, 2}}},
        {"remainder of 1 goes with the block", fresh, 4093, 2, 4095, {}},
        {"the whole page", fresh, 4094, 2, 4095, {}},
        {"more than a page", fresh, 4095, 0, 0, {{1, 4095}}},
        {"first block, carved", mixed, 2, 4, 5, {{1, 2}, {16, 50}, {76, 20}, {196, 3900}}},
        {"first block, exactly", mixed, 4, 2, 5, {{16, 50}, {76, 20}, {196, 3900}}},
        {"first block, 1 unit over", mixed, 3, 2, 5, {{16, 50}, {76, 20}, {196, 3900}}},
        {"first that fits, not the best", mixed, 5, 61, 50, {{1, 5}, {16, 44}, {76, 20}, {196, 3900}}},
        {"a middle block, exactly", mixed, 49, 17, 50, {{1, 5}, {76, 20}, {196, 3900}}},
        {"only the last fits", mixed, 50, 4046, 3900, {{1, 5}, {16, 50}, {76, 20}, {196, 3849}}},
        {"the last block, exactly", mixed, 3899, 197, 3900, {{1, 5}, {16, 50}, {76, 20}}},
        {"nothing fits", mixed, 3900, 0, 0, {{1, 5}, {16, 50}, {76, 20}, {196, 3900}}},
    };
    for (const alloc_case& t : cases) {
        SCOPED_TRACE(t.what);
        page u = lay_out(t.layout);
        uint16_t cut = 0;
        const uint16_t d = block_alloc(u.data(), t.n, &cut);
        EXPECT_EQ(d, t.data);
        EXPECT_EQ(cut, t.cut);
        EXPECT_EQ(free_list(u), t.free_after);
        expect_tiled(u);
        if (d != 0) {
            EXPECT_GE(u[d - 1], t.n + 1);
            EXPECT_LE(d - 1 + u[d - 1], page_units);
        }
    }
}

struct free_case {
    const char* what;
    std::vector<tile> layout;
    uint16_t block;   // header unit of the block to free
    uint16_t holder;  // the free block that holds it after, 0 for none
    blocks free_after;
};

TEST(PageBlocks, FreedBlockMergesWithItsFreeNeighbours) {
    const free_case cases[] = {
        {"between blocks in use", {{10, U}, {20, U}, {30, U}, {4035, U}}, 11, 11, {{11, 20}}},
        {"below is free", {{10, F}, {20, U}, {30, U}, {4035, F}}, 11, 1, {{1, 30}, {61, 4035}}},
        {"above is free", {{10, F}, {20, U}, {30, U}, {4035, F}}, 31, 31, {{1, 10}, {31, 4065}}},
        {"both sides free", {{10, F}, {20, U}, {30, F}, {4035, U}}, 11, 1, {{1, 60}}},
        {"into the middle of the list",
         {{10, F}, {20, U}, {30, U}, {40, U}, {3995, F}},
         31,
         31,
         {{1, 10}, {31, 30}, {101, 3995}}},
        {"the first block", {{10, U}, {20, U}, {4065, F}}, 1, 1, {{1, 10}, {31, 4065}}},
        {"the last block", {{10, U}, {4085, U}}, 11, 11, {{11, 4085}}},
        {"the last block, below free", {{10, F}, {4085, U}}, 11, 1, {{1, 4095}}},
        {"the only block", {{4095, U}}, 1, 1, {{1, 4095}}},
        // A 1-unit block has no room for a link of its own.
        {"1 unit between blocks in use", {{10, U}, {1, U}, {20, U}, {4064, U}}, 11, 0, {}},
        {"1 unit, above free", {{10, U}, {1, U}, {20, F}, {4064, U}}, 11, 11, {{11, 21}}},
        {"1 unit, below free", {{10, F}, {1, U}, {20, U}, {4064, U}}, 11, 1, {{1, 11}}},
        {"1 unit, both sides free", {{10, F}, {1, U}, {20, F}, {4064, U}}, 11, 1, {{1, 31}}},
        {"1 unit at the top of the page", {{10, U}, {4084, U}, {1, U}}, 4095, 0, {}},
    };
    for (const free_case& t : cases) {
        SCOPED_TRACE(t.what);
        page u = lay_out(t.layout);
        EXPECT_EQ(block_free(u.data(), uint16_t(t.block + 1)), t.holder);
        EXPECT_EQ(free_list(u), t.free_after);
        EXPECT_EQ(blocks_all_free(u.data()), (t.free_after == blocks{{1, 4095}}));
        expect_tiled(u);
    }
}

TEST(PageBlocks, OneUnitBlockIsTakenOverByTheBlockBelow) {
    page u = lay_out({{10, U}, {4084, U}, {1, U}});
    block_free(u.data(), 4096);
    EXPECT_EQ(u[11], 4085);
    // Freeing the block below then gives the unit back with it.
    EXPECT_EQ(block_free(u.data(), 12), 11);
    EXPECT_EQ(free_list(u), (blocks{{11, 4085}}));
}

TEST(PageBlocks, BlocksFreedInAnyOrderMergeBackIntoTheWholePage) {
    // Sizes in data units, with 0-unit and remainder-taking blocks among them.
    const uint16_t sizes[] = {0, 7, 1, 120, 0, 33, 2, 1000};
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        page u;
        format_blocks(u.data());
        std::vector<uint16_t> taken;
        for (uint16_t n : sizes) {
            uint16_t cut = 0;
            taken.push_back(block_alloc(u.data(), n, &cut));
            ASSERT_NE(taken.back(), 0);
        }
        // The rest of the page, so that no free block is left beside them.
        uint16_t cut = 0;
        taken.push_back(block_alloc(u.data(), uint16_t(largest_free_block(u.data()) - 1), &cut));
        ASSERT_TRUE(free_list(u).empty());

        uint32_t x = seed;
        while (!taken.empty()) {
            x = x * 1103515245u + 12345u;
            const size_t i = (x >> 16) % taken.size();
            block_free(u.data(), taken[i]);
            taken.erase(taken.begin() + long(i));
            expect_tiled(u);
            const blocks list = free_list(u);
            for (size_t k = 1; k < list.size(); ++k)
                ASSERT_LT(list[k - 1].first + list[k - 1].second, list[k].first) << "unmerged neighbours";
        }
        EXPECT_TRUE(blocks_all_free(u.data()));
    }
}

TEST(PageBlocks, LargestFreeBlockLooksAtEveryFreeBlock) {
    const std::pair<std::vector<tile>, uint16_t> cases[] = {
        {fresh, 4095},
        {{{4095, U}}, 0},
        {mixed, 3900},
        {{{300, F}, {20, U}, {10, F}, {3765, U}}, 300},
        {{{10, F}, {20, U}, {300, F}, {20, U}, {5, F}, {3740, U}}, 300},
        {{{10, U}, {2, F}, {4083, U}}, 2},
    };
    for (const auto& [layout, largest] : cases) {
        const page u = lay_out(layout);
        EXPECT_EQ(largest_free_block(u.data()), largest);
    }
}

struct packed_case {
    uint16_t size;  // bytes
    uint16_t left;  // units left on the page
    uint16_t units;
};

TEST(PageBlocks, PackedBlockTakesItsSizeRoundedOrTheWholeTail) {
    const packed_case cases[] = {
        {0, 4095, 2},     // never less than a free block's 2 units
        {1, 4095, 2},
        {2, 4095, 2},
        {3, 4095, 3},
        {5, 4095, 4},     // 5 bytes and the header, rounded up to 8
        {8188, 4095, 4095},  // the largest block fills a fresh page
        {2, 4, 2},        // leaves a tail of 2
        {3, 4, 4},        // a tail of 1 goes with the block
        {6, 4, 4},
        {7, 4, 0},        // does not fit
        {0, 2, 2},
        {0, 0, 0},
    };
    for (const packed_case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.size << " bytes, " << t.left << " left");
        EXPECT_EQ(packed_block_units(t.size, t.left), t.units);
    }
}

TEST(PageBlocks, PackedPageEndsAsAnOrdinaryPage) {
    const std::pair<std::vector<uint16_t>, blocks> cases[] = {
        {{}, {{1, 4095}}},
        {{5, 8, 0}, {{12, 4084}}},
        {{8188}, {}},
        {{8000, 186}, {}},
        {{8000, 184}, {}},  // the second takes the 1-unit tail
        {{8000, 182}, {{4094, 2}}},
    };
    for (const auto& [sizes, tail] : cases) {
        SCOPED_TRACE(testing::Message() << sizes.size() << " blocks");
        page u;
        u.fill(0xa5a5);
        uint16_t k = first_block_unit;
        std::vector<uint16_t> packed;
        for (uint16_t size : sizes) {
            const uint16_t n = packed_block_units(size, uint16_t(page_units - k));
            ASSERT_NE(n, 0);
            packed.push_back(pack_block(u.data(), k, n));
            ASSERT_EQ(packed.back(), k + 1);
            k = uint16_t(k + n);
        }
        end_packing(u.data(), k);
        EXPECT_EQ(free_list(u), tail);
        expect_tiled(u);
        // Packed blocks are freed like any other.
        for (uint16_t d : packed) block_free(u.data(), d);
        EXPECT_TRUE(blocks_all_free(u.data()));
    }
}

}  // namespace
