#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The rooms of one chain's pages (each page's largest free block, in units),
// kept so that the lowest-numbered page with room for a block is found
// without touching the pages. The index is a tree over the bits of the page
// index, 16 children a node, each node holding the largest room under each
// child: the lowest page with room is found by a short scan a level from the
// root, and a change of room is carried up as many nodes, however long the
// chain. The tree is only as tall as the chain's highest page index needs
// (one level below 16, four from 4096), and nodes exist only on the paths to
// the chain's pages.

constexpr int room_fan_bits = 4;
constexpr unsigned room_fan = 1u << room_fan_bits;
constexpr int room_levels = 16 / room_fan_bits;

struct room_node {
    std::array<uint16_t, room_fan> room{};   // at the bottom, the page's own room
    std::array<uint16_t, room_fan> child{};  // node of the level below; unused at the bottom
    uint16_t present = 0;                    // bit i: child i leads to pages of the chain
};

struct room_index {
    std::vector<room_node> nodes;  // nodes[0] is the root
    int height = 1;                // levels in use
    uint16_t spare = 0;            // a node to reuse, linked through child[0]
};

// Nodes from the bottom (0) up to the root, on the way to one page.
using room_path = std::array<uint16_t, room_levels>;

// room_open and room_reserve are the only calls that allocate (they may throw
// std::bad_alloc), so that the heap can make room before it changes anything
// and never fails half-way through a change. room_open makes a new index
// ready, its root and room for a first insert, and leaves one already open
// as it is; room_reserve makes room for one more insert.
void room_open(room_index& x);
void room_reserve(room_index& x);

// Adds a page that is not in the index yet, with its room.
void room_insert(room_index& x, uint16_t page, uint16_t room);
// Takes a page out of the index. The nodes that lead to no page any more are
// kept for the next inserts.
void room_remove(room_index& x, uint16_t page);

// The lookups and the update are defined here so that they compile into the
// heap's allocation paths, which run them on every block.

// Levels count from the bottom, whose digit is the lowest of the index.
inline unsigned room_digit(uint16_t page, int level) {
    return (page >> (room_fan_bits * level)) & (room_fan - 1);
}

// The largest room under a node. Written as a plain loop so that it becomes
// a few vector instructions.
inline uint16_t most_room(const room_node& n) {
    uint16_t most = 0;
    for (uint16_t r : n.room) most = r > most ? r : most;
    return most;
}

// The lowest-numbered page with room of at least need units (need at least
// 1, so absent and full pages, room 0, never match), 0 if none, and the way
// to it for room_update.
inline uint16_t room_lowest(const room_index& x, uint16_t need, room_path& path) {
    uint16_t node = 0;
    uint16_t page = 0;
    for (int level = x.height - 1; level >= 0; --level) {
        path[level] = node;
        const room_node& n = x.nodes[node];
        unsigned i = 0;
        while (i < room_fan && n.room[i] < need) ++i;
        if (i == room_fan) return 0;  // only at the root: a child's room is its node's largest
        page = uint16_t(page << room_fan_bits | i);
        node = n.child[i];
    }
    return page;
}

// The way to a page in the index.
inline room_path room_path_to(const room_index& x, uint16_t page) {
    room_path path{};
    for (int level = x.height - 1; level > 0; --level)
        path[level - 1] = x.nodes[path[level]].child[room_digit(page, level)];
    return path;
}

// Sets the room of a page in the index, path being the way to it, and
// carries the change up as far as it reaches. Only a node losing its
// largest to a smaller room, with other children beside, is scanned again.
inline void room_update(room_index& x, const room_path& path, uint16_t page, uint16_t room) {
    for (int level = 0; level < x.height; ++level) {
        room_node& n = x.nodes[path[level]];
        const unsigned d = room_digit(page, level);
        const uint16_t old = n.room[d];
        if (old == room) return;
        n.room[d] = room;
        if (level + 1 == x.height) return;
        // What the parent holds is this node's largest before the change.
        const uint16_t held = x.nodes[path[level + 1]].room[room_digit(page, level + 1)];
        const bool alone = (n.present & (n.present - 1)) == 0;
        const uint16_t most = room >= held || alone ? room : old < held ? held : most_room(n);
        if (most == held) return;
        room = most;
    }
}
