#include "memory/room_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

namespace {

using model = std::map<uint16_t, uint16_t>;  // page -> room

uint16_t model_lowest(const model& m, uint16_t need) {
    for (auto [page, room] : m)
        if (room >= need) return page;
    return 0;
}

// The lowest page for one need, and the way to it that room_lowest gives.
void expect_lowest(const room_index& x, const model& m, uint16_t need) {
    room_path path{};
    const uint16_t got = room_lowest(x, need, path);
    ASSERT_EQ(got, model_lowest(m, need)) << "need " << need;
    if (got != 0) {
        ASSERT_EQ(path, room_path_to(x, got)) << "need " << need;
    }
}

// Every need that tells rooms apart: each room and one more.
void expect_matches(const room_index& x, const model& m) {
    expect_lowest(x, m, 1);
    expect_lowest(x, m, 4095);
    for (auto [page, room] : m) {
        if (room > 0) expect_lowest(x, m, room);
        expect_lowest(x, m, uint16_t(room + 1));
    }
}

// Inserts as the heap does: room is made first, and the insert itself must
// then allocate nothing.
void add_page(room_index& x, model& m, uint16_t page, uint16_t room) {
    room_reserve(x);
    const room_node* before = x.nodes.data();
    room_insert(x, page, room);
    EXPECT_EQ(x.nodes.data(), before) << "inserting page " << page << " allocated";
    m[page] = room;
}

void set_page_room(room_index& x, model& m, uint16_t page, uint16_t room) {
    room_update(x, room_path_to(x, page), page, room);
    m[page] = room;
}

void drop_page(room_index& x, model& m, uint16_t page) {
    room_remove(x, page);
    m.erase(page);
}

enum class op { insert, update, remove };

struct room_step {
    op what;
    uint16_t page;
    uint16_t room;
};

struct index_case {
    const char* what;
    std::vector<room_step> steps;
};

TEST(RoomIndex, LowestPageWithRoomFollowsEveryChange) {
    constexpr op I = op::insert, S = op::update, R = op::remove;
    const index_case cases[] = {
        {"one page, filled and emptied", {{I, 5, 10}, {S, 5, 0}, {S, 5, 4095}, {R, 5, 0}}},
        {"full pages are passed over", {{I, 1, 0}, {I, 2, 0}, {I, 3, 5}, {S, 3, 0}, {S, 1, 2}}},
        {"the lowest page wins over a larger room",
         {{I, 7, 100}, {I, 3, 10}, {I, 12, 4095}, {S, 3, 200}, {S, 3, 1}}},
        {"a node losing its largest with siblings beside",
         {{I, 16, 100}, {I, 17, 50}, {I, 18, 80}, {S, 16, 10}, {S, 18, 10}, {S, 17, 60}}},
        {"the tree grows under pages already in it",
         {{I, 3, 30}, {I, 20, 40}, {I, 300, 50}, {I, 5000, 60}, {I, 65533, 70}, {S, 3, 0}, {S, 300, 0}}},
        {"the first page is high", {{I, 65533, 9}, {I, 1, 4}, {I, 4096, 9}, {R, 65533, 0}}},
        {"both sides of each level's boundary",
         {{I, 15, 1}, {I, 16, 2}, {I, 255, 3}, {I, 256, 4}, {I, 4095, 5}, {I, 4096, 6}, {S, 16, 0}, {S, 4095, 9}}},
        {"the only page above a level leaves",
         {{I, 3, 10}, {I, 5000, 100}, {R, 5000, 0}, {I, 4097, 50}, {R, 3, 0}, {I, 2, 60}}},
        {"a removed page comes back with another room",
         {{I, 40, 10}, {I, 41, 20}, {R, 40, 0}, {I, 40, 30}, {R, 41, 0}, {R, 40, 0}, {I, 41, 1}}},
        {"a page removed among siblings", {{I, 32, 5}, {I, 33, 9}, {I, 47, 7}, {R, 33, 0}, {R, 32, 0}}},
    };
    for (const index_case& t : cases) {
        SCOPED_TRACE(t.what);
        room_index x;
        room_open(x);
        model m;
        expect_matches(x, m);
        for (size_t i = 0; i < t.steps.size(); ++i) {
            const room_step& s = t.steps[i];
            SCOPED_TRACE(testing::Message() << "step " << i << ", page " << s.page);
            switch (s.what) {
            case op::insert: add_page(x, m, s.page, s.room); break;
            case op::update: set_page_room(x, m, s.page, s.room); break;
            case op::remove: drop_page(x, m, s.page); break;
            }
            expect_matches(x, m);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(RoomIndex, FirstInsertAfterOpeningAllocatesNothing) {
    // The deepest first page: a node on every level below the root.
    room_index x;
    room_open(x);
    const room_node* before = x.nodes.data();
    room_insert(x, 65533, 7);
    EXPECT_EQ(x.nodes.data(), before);
    room_path path{};
    EXPECT_EQ(room_lowest(x, 7, path), 65533);

    // Opening it again leaves it as it is.
    room_open(x);
    EXPECT_EQ(room_lowest(x, 7, path), 65533);
}

TEST(RoomIndex, InsertsAfterReserveAllocateNothingHoweverTheTreeGrows) {
    // The costliest insert grows the tree under the pages there and adds a
    // node on every level below the root. It follows every number of pages
    // up to a few nodes' worth, so that the room made may end anywhere.
    for (uint16_t count = 1; count <= 80; ++count) {
        SCOPED_TRACE(testing::Message() << count << " pages");
        room_index x;
        room_open(x);
        model m;
        for (uint16_t i = 0; i < count; ++i) add_page(x, m, uint16_t(1 + 16 * i), uint16_t(i % 7 + 1));
        add_page(x, m, 65533, 7);
        expect_matches(x, m);
        if (HasFailure()) return;
    }
}

TEST(RoomIndex, NodesOfRemovedPagesAreReused) {
    std::vector<uint16_t> pages;
    for (uint32_t i = 0; i < 500; ++i) pages.push_back(uint16_t(1 + i * 131u % 65533u));
    room_index x;
    room_open(x);
    model m;
    for (uint16_t p : pages) add_page(x, m, p, 10);
    const size_t grown = x.nodes.size();
    for (uint16_t p : pages) drop_page(x, m, p);
    expect_matches(x, m);
    for (auto p = pages.rbegin(); p != pages.rend(); ++p) add_page(x, m, *p, 20);
    EXPECT_EQ(x.nodes.size(), grown);
    expect_matches(x, m);
}

struct rng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

// Many pages over the whole index range, changed the ways the heap changes
// them: taken with room_lowest's way and given room back, full, joining and
// leaving.
TEST(RoomIndex, ManyPagesAgreeWithAModel) {
    rng r{77};
    room_index x;
    room_open(x);
    model m;
    auto some_page = [&] {
        // Mostly low pages, close together, as a chain's pages are; some anywhere.
        return uint16_t(r.below(4) == 0 ? 1 + r.below(65533) : 1 + r.below(600));
    };
    auto some_room = [&] {
        const uint32_t kind = r.below(4);
        return uint16_t(kind == 0 ? 0 : kind == 1 ? 1 + r.below(4095) : 1 + r.below(64));
    };
    for (int step = 0; step < 30000; ++step) {
        const uint32_t action = r.below(100);
        const bool growing = step / 5000 % 2 == 0;
        if (action < (growing ? 40u : 15u) || m.empty()) {
            const uint16_t p = some_page();
            if (!m.count(p)) add_page(x, m, p, some_room());
        } else if (action < 55) {
            auto it = std::next(m.begin(), long(r.below(uint32_t(m.size()))));
            drop_page(x, m, it->first);
        } else if (action < 75) {
            auto it = std::next(m.begin(), long(r.below(uint32_t(m.size()))));
            set_page_room(x, m, it->first, some_room());
        } else {
            // An allocation: the lowest page with room loses some of it
            // through the way the lookup found.
            const uint16_t need = uint16_t(1 + r.below(r.below(2) ? 64 : 4095));
            room_path path{};
            const uint16_t p = room_lowest(x, need, path);
            ASSERT_EQ(p, model_lowest(m, need)) << "step " << step;
            if (p != 0) {
                const uint16_t room = uint16_t(r.below(m[p] + 1u));
                room_update(x, path, p, room);
                m[p] = room;
            }
        }
        expect_lowest(x, m, 1);
        expect_lowest(x, m, uint16_t(1 + r.below(4095)));
        if (step % 1000 == 0) expect_matches(x, m);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "at step " << step;
            return;
        }
    }
    expect_matches(x, m);
}

}  // namespace
