#pragma once
#include <cstdint>

#include "memory/page_heap.h"

// The allocator inside one page, seen as page_units 16-bit units u[]. Blocks
// tile units 1 to the end; each starts with a unit holding its size in units,
// header included, and its data follows. Unit 0 heads the list of free
// blocks, in address order, each free block naming the next in its second
// unit (0 ends the list), so a free block has at least 2 units. A block
// handed out is named by its first data unit.
//
// What the heap runs on every block is defined here, so that it compiles
// into the heap's allocation paths.

// A formatted page holds one free block of 4095 units from unit 1 to the end.
constexpr uint16_t first_block_unit = 1;
constexpr uint16_t whole_page_block = page_units - 1;

void format_blocks(uint16_t* u);

// True when the page is back to one free block over the whole of it.
inline bool blocks_all_free(const uint16_t* u) {
    return u[0] == first_block_unit && u[first_block_unit] == whole_page_block;
}

// The largest free block, in units; 0 when none is free.
inline uint16_t largest_free_block(const uint16_t* u) {
    uint16_t best = 0;
    for (uint16_t k = u[0]; k != 0; k = u[k + 1]) best = u[k] > best ? u[k] : best;
    return best;
}

// First fit for n data units over the free list, carving the block from the
// top of the free block found so that the free block keeps its place in the
// list. Returns the first data unit, 0 when nothing is large enough; *cut is
// the size the free block had.
inline uint16_t block_alloc(uint16_t* u, uint16_t n, uint16_t* cut) {
    const uint32_t need = uint32_t(n) + 1;
    uint16_t link = 0;  // the unit holding the pointer to k
    for (uint16_t k = u[0]; k != 0; link = k + 1, k = u[k + 1]) {
        if (u[k] < need) continue;
        *cut = u[k];
        const uint32_t rest = u[k] - need;
        if (rest >= 2) {
            u[k] = uint16_t(rest);
            const uint16_t h = uint16_t(k + rest);
            u[h] = uint16_t(need);
            return h + 1;
        }
        // A 1-unit remainder could not hold a free block: hand out the
        // whole block, its size unit keeping the larger size.
        u[link] = u[k + 1];
        return k + 1;
    }
    return 0;
}

// Gives back the block whose first data unit is d, merged with the free
// blocks beside it. Returns the free block that now holds it, 0 when the
// block was too small to be one (1 unit, from a 0-byte request) and the block
// below, in use, took it over.
uint16_t block_free(uint16_t* u, uint16_t d);

// Packing lays blocks one after another on a page from unit 1 on, without a
// free list while it lasts (the file loader fills pages with lines this
// way); end_packing then makes the rest of the page its one free block.
//
// Units a packed block of `size` bytes takes, header included, when `left`
// units are left on the page; 0 when it does not fit. A tail too small to be
// a free block goes with the block.
inline uint16_t packed_block_units(uint16_t size, uint16_t left) {
    uint16_t n = uint16_t((uint32_t(size) + 3) / 2);
    if (n < 2) n = 2;
    if (left < n) return 0;
    return left < n + 2 ? left : n;
}

// Lays a block of n units at unit k; returns its first data unit.
inline uint16_t pack_block(uint16_t* u, uint16_t k, uint16_t n) {
    u[k] = n;
    return uint16_t(k + 1);
}

// The units from k to the end of the page, if any, become the free list.
void end_packing(uint16_t* u, uint16_t k);
