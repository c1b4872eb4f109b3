#include "memory/page_blocks.h"

namespace {

// The unit before h in the page's tiling of blocks.
uint16_t block_before(const uint16_t* u, uint16_t h) {
    uint16_t k = first_block_unit;
    while (k + u[k] != h) k = uint16_t(k + u[k]);
    return k;
}

}  // namespace

void format_blocks(uint16_t* u) {
    u[0] = first_block_unit;
    u[first_block_unit] = whole_page_block;
    u[first_block_unit + 1] = 0;
}

uint16_t block_free(uint16_t* u, uint16_t d) {
    const uint16_t h = d - 1;
    const uint16_t size = u[h];
    uint16_t link = 0;
    while (u[link] != 0 && u[link] < h) link = u[link] + 1;
    const uint16_t next = u[link];
    const bool joins_next = next != 0 && h + size == next;

    if (link != 0) {
        const uint16_t prev = link - 1;
        if (prev + u[prev] == h) {
            u[prev] = uint16_t(u[prev] + size);
            if (joins_next) {
                u[prev] = uint16_t(u[prev] + u[next]);
                u[prev + 1] = u[next + 1];
            }
            return prev;
        }
    }
    if (joins_next) {
        // Read the successor before h + 1 is written: for a 1-unit block the
        // two are the same unit.
        const uint16_t merged = uint16_t(size + u[next]);
        const uint16_t after = u[next + 1];
        u[h] = merged;
        u[h + 1] = after;
        u[link] = h;
        return h;
    }
    if (size >= 2) {
        u[h + 1] = next;
        u[link] = h;
        return h;
    }
    // A 1-unit block between two allocated blocks has no room for a link;
    // the block below takes it over, as with a 1-unit remainder. Such a
    // block is always carved, so it never starts the page.
    const uint16_t below = block_before(u, h);
    u[below] = uint16_t(u[below] + 1);
    return 0;
}

void end_packing(uint16_t* u, uint16_t k) {
    if (k < page_units) {
        u[k] = uint16_t(page_units - k);
        u[k + 1] = 0;
        u[0] = k;
    } else {
        u[0] = 0;
    }
}
