#include "memory/room_index.h"

#include <cstddef>

namespace {

uint16_t new_node(room_index& x) {
    if (const uint16_t n = x.spare) {
        x.spare = x.nodes[n].child[0];
        x.nodes[n] = room_node{};
        return n;
    }
    x.nodes.emplace_back();
    return uint16_t(x.nodes.size() - 1);
}

// One level more: the old root becomes child 0 of a new one.
void grow(room_index& x) {
    if (x.nodes[0].present != 0) {
        const uint16_t moved = new_node(x);
        x.nodes[moved] = x.nodes[0];
        room_node& root = x.nodes[0];
        root = room_node{};
        root.child[0] = moved;
        root.present = 1;
        root.room[0] = most_room(x.nodes[moved]);
    }
    ++x.height;
}

}  // namespace

void room_open(room_index& x) {
    if (!x.nodes.empty()) return;
    x.nodes.reserve(2 * room_levels);
    x.nodes.emplace_back();
}

// An insert adds at most a node a level, both above the old root and below
// it; with the room made beforehand, no insert allocates.
void room_reserve(room_index& x) {
    constexpr size_t most_new = 2 * (room_levels - 1);
    if (x.nodes.capacity() - x.nodes.size() < most_new)
        x.nodes.reserve(2 * x.nodes.size() + most_new);
}

void room_insert(room_index& x, uint16_t page, uint16_t room) {
    while (x.height < room_levels && (page >> (room_fan_bits * x.height)) != 0) grow(x);
    room_path path{};
    for (int level = x.height - 1; level > 0; --level) {
        const unsigned d = room_digit(page, level);
        if (!(x.nodes[path[level]].present & (1u << d))) {
            const uint16_t n = new_node(x);
            x.nodes[path[level]].child[d] = n;
            x.nodes[path[level]].present |= uint16_t(1u << d);
        }
        path[level - 1] = x.nodes[path[level]].child[d];
    }
    x.nodes[path[0]].present |= uint16_t(1u << room_digit(page, 0));
    room_update(x, path, page, room);
}

void room_remove(room_index& x, uint16_t page) {
    const room_path path = room_path_to(x, page);
    room_update(x, path, page, 0);
    // Give back the nodes that lead to no page any more; the root stays.
    for (int level = 0; level < x.height; ++level) {
        room_node& n = x.nodes[path[level]];
        n.present &= uint16_t(~(1u << room_digit(page, level)));
        if (n.present != 0 || level + 1 == x.height) return;
        n.child[0] = x.spare;
        x.spare = path[level];
        x.nodes[path[level + 1]].child[room_digit(page, level + 1)] = 0;
    }
}
