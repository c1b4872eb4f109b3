#include "screen/wdisp.h"

#include <cstring>

#include "screen/winstart.h"

namespace {
// The terminal's cursor stays hidden while the editor runs (the editor
// marks its cursor by colour), so its position is only remembered.
uint16_t cursor_position = 0;

inline bool covered(const uint16_t* mask_row, uint32_t k) {
    uint32_t bit = k + 1;
    return (mask_row[bit / 16] >> (bit % 16)) & 1u;
}
}  // namespace

void show_span(uint32_t byte_offset, uint32_t byte_length) { video_show(byte_offset, byte_length); }

void copy_row(uint32_t at, const cell* row, const uint16_t* mask_row, uint16_t k0, uint16_t n) {
    cell* dest = screen.lvb + at;
    if (!(mask_row[0] & 1u)) {
        std::memcpy(dest, row + k0, n * sizeof(cell));
    } else {
        for (uint32_t i = 0; i < n; ++i)
            if (!covered(mask_row, k0 + i)) dest[i] = row[k0 + i];
    }
    show_span(at * 2, n * 2u);
}

void fill_row(uint32_t at, cell value, const uint16_t* mask_row, uint16_t k0, uint16_t n) {
    cell* dest = screen.lvb + at;
    bool any_covered = mask_row[0] & 1u;
    for (uint32_t i = 0; i < n; ++i)
        if (!any_covered || !covered(mask_row, k0 + i)) dest[i] = value;
    show_span(at * 2, n * 2u);
}

uint16_t get_cursor_pos() { return cursor_position; }

void set_cursor_pos(uint16_t position) { cursor_position = static_cast<uint16_t>(position & 0xff00); }

void set_cursor_shape(uint16_t, uint16_t) {
    // Only ever asked to hide the cursor, which the editor's screen modes did.
}
