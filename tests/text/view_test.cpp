// Views: their size and colours when opened, the ring and the current
// view, closing views and what happens to their sheets, finding views and
// the picker's walk over the ring.

#include "text/view.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory/page_heap.h"
#include "screen/bwind.h"
#include "screen/status_line.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/term_model.h"
#include "support/test_terminal.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view_pic.h"

namespace {

// Read-only access to a view's record; tests that change a field go through view_of instead.
const view* v(mem_handle h) { return view_of(h); }
const window* win(mem_handle h) { return window_at(view_of(h)->win); }

// The ring from the front along next, and from the back along prev.
std::vector<mem_handle> ring_forward() {
    std::vector<mem_handle> out;
    // The ring has no end marker, since the back view's next is the front again, so the walk is
    // bounded by view_count; with a count of 0 no record is read.
    mem_handle h = front_view;
    for (uint16_t i = 0; i < view_count; ++i, h = v(h)->next) out.push_back(h);
    return out;
}
// Walks the prev links on their own rather than reversing ring_forward, so that comparing both
// lists catches a link mended in one direction only.
std::vector<mem_handle> ring_backward() {
    std::vector<mem_handle> out;
    mem_handle h = back_view;
    for (uint16_t i = 0; i < view_count; ++i, h = v(h)->prev) out.push_back(h);
    return out;
}

// The window stack from the top.
std::vector<mem_handle> stack() {
    std::vector<mem_handle> out;
    // Unlike the ring, the window stack is a plain list that ends at handle 0.
    for (mem_handle w = screen.top_window; w; w = window_at(w)->next) out.push_back(w);
    return out;
}

bool on_stack(mem_handle w) {
    for (mem_handle s : stack())
        if (s == w) return true;
    return false;
}

// Window a lies higher on the stack than window b.
bool above(mem_handle a, mem_handle b) {
    // Whichever window is met first on the way down decides. With a missing from the stack the
    // answer is false; with only b missing it is true.
    for (mem_handle s : stack()) {
        if (s == a) return true;
        if (s == b) return false;
    }
    return false;
}

class view_ring : public testing::Test {
protected:
    void SetUp() override {
        screen_with_status(25);
        sh = new_current_sheet();
    }

    // A sheet of its own with a file name, made current.
    mem_handle named_sheet(const char* name, uint16_t flags = 0) {
        const mem_handle s = new_sheet(flags);
        std::strcpy(sheet_at(s)->file_name, name);
        // From here on small_view() without an argument opens on this sheet, so tests that want
        // another one pass it explicitly.
        cur_sheet = s;
        return s;
    }

    // Ten rows by 40 columns with the corner at row 5, column 5; handle 0 stands for the current
    // sheet. Views made here lie exactly on top of each other, so tests that look at the screen
    // place theirs with open_view.
    mem_handle small_view(mem_handle s = 0) { return open_view(10, 40, 5, 5, s ? s : cur_sheet); }

    mem_handle sh = 0;
};

TEST_F(view_ring, open_view_keeps_the_window_in_one_heap_block) {
    struct size_case {
        int16_t height, width;
        uint16_t want_height, want_width;
    };
    // Cells take two bytes, so 52 x 80 needs 8320 and is cut to 50 rows, while 51 x 80 needs 8160
    // and stays whole. The 40 x 120 window needs 9600 and ends up at 50 rows, more than it asked
    // for. In the last case 66 is 64 text rows plus two frame rows.
    const std::vector<size_case> cases = {
        {52, 80, 50, 80},   // 8320 bytes of cells
        {51, 80, 51, 80},   // 8160 bytes fit
        {40, 120, 50, 80},  // too wide as well: cut to 80 columns first
        {24, 80, 24, 80},
        // 6000 bytes would fit, but the dirty set names only 64 text rows.
        {100, 30, 66, 30},
    };
    small_view();  // keeps the sheet while the others close
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + "x" + std::to_string(c.width));
        const mem_handle h = open_view(c.height, c.width, 0, 0, sh);
        EXPECT_EQ(win(h)->height, c.want_height);
        EXPECT_EQ(win(h)->width, c.want_width);
        // The frame takes one row and one column on each side: a window cut to 50 x 80 has 48 text
        // rows of 78 columns.
        EXPECT_EQ(v(h)->rows, c.want_height - 2);
        EXPECT_EQ(v(h)->cols, c.want_width - 2);
        EXPECT_EQ(v(h)->text_top, 1);
        // Closes the view just opened, because opening a view makes it current.
        close_view();
    }
}

// A suite of its own because googletest lets a suite use only one fixture class, and these tests
// set up their own screen instead of taking the 25-row one from view_ring.
TEST(view_ring_screen, new_views_take_the_screen_height_unless_it_has_24_rows) {
    struct height_case {
        int16_t screen_rows;
        uint16_t want;
    };
    // The layout's own height of 10 survives only on the 24-row screen; on 25 and 30 rows the view
    // gets one row less than the screen, 24 and 29.
    for (const height_case& c : std::vector<height_case>{{25, 24}, {24, 10}, {30, 29}}) {
        SCOPED_TRACE(c.screen_rows);
        screen_with_status(c.screen_rows);
        // A layout gives left before top, whereas open_view takes the row before the column; the
        // different values 3 and 2 would show a mix-up.
        settings.view_layouts[1] = {10, 60, 3, 2};  // height, width, left, top
        new_current_sheet();
        const mem_handle h = new_view(1);
        EXPECT_EQ(win(h)->height, c.want);
        EXPECT_EQ(win(h)->width, 60);
        EXPECT_EQ(win(h)->box.ul.x, 3);
        EXPECT_EQ(win(h)->box.ul.y, 2);
    }
}

TEST_F(view_ring, a_new_view_starts_from_the_settings) {
    settings.view_flags = view_use_tabs | view_insert;
    settings.tab_size = 3;
    settings.page_margin = 2;
    settings.block_mode = 1;
    settings.view_margin_top = 2;
    settings.view_margin_bottom = 1;
    const mem_handle h = open_view(20, 50, 1, 1, sh);
    // view_repaint does not come from the settings: opening the view adds it, so that the first
    // drawing covers the whole view.
    EXPECT_EQ(v(h)->flags, view_use_tabs | view_insert | view_repaint);
    EXPECT_EQ(v(h)->tab_size, 3);
    EXPECT_EQ(v(h)->page_margin, 2);
    EXPECT_EQ(v(h)->block_mode, 1);
    EXPECT_EQ(v(h)->block_state, 0);
    // The margins replace the usual single frame rows in the sum: 20 rows less 2 at the top and 1
    // at the bottom leave 17.
    EXPECT_EQ(v(h)->rows, 17);
    EXPECT_EQ(v(h)->text_top, 2);
    // All 64 row bits start set, although this view has only 17 text rows.
    EXPECT_EQ(v(h)->dirty_rows, (std::array<uint16_t, 4>{0xffff, 0xffff, 0xffff, 0xffff}));
    // The window scrolls just the text area.
    EXPECT_EQ(win(h)->margins[margin_top], 2);
    EXPECT_EQ(win(h)->margins[margin_bottom], 1);
    // Its cursor is a new mark of its sheet on line 0, and the sheet's
    // chain starts with it.
    EXPECT_EQ(mark_of(sheet_at(sh), v(h)->cursor_mark)->row, 0);
    EXPECT_EQ(sheet_at(sh)->first_view, h);
    EXPECT_EQ(v(h)->sheet, sh);
}

TEST_F(view_ring, views_take_the_four_view_colour_sets_in_turn) {
    // Six views for four sets, so the fifth and sixth show the count wrapping from 11 back to 8.
    const std::vector<int16_t> want = {8, 9, 10, 11, 8, 9};
    for (int16_t index : want) {
        const mem_handle h = small_view();
        EXPECT_EQ(v(h)->colour_index, index);
        EXPECT_EQ(std::memcmp(v(h)->colours, settings.colour_table[index], 6), 0) << index;
        // Filled in its normal-text colour, framed in its border colour.
        EXPECT_EQ(window_cells(win(h))[0], cell(0xC9 | v(h)->colours[role_border] << 8));
        // The window is 40 columns wide, so cell 41 is row 1, column 1, the first one inside the
        // frame. A cell holds the character in its low byte and the colour in its high byte.
        EXPECT_EQ(window_cells(win(h))[41], cell(0x20 | v(h)->colours[role_normal] << 8));
    }
}

TEST_F(view_ring, new_views_go_to_the_front_and_next_and_prev_wrap_round) {
    const mem_handle a = small_view(), b = small_view(), c = small_view();
    EXPECT_EQ(view_count, 3);
    EXPECT_EQ(ring_forward(), (std::vector<mem_handle>{c, b, a}));
    EXPECT_EQ(ring_backward(), (std::vector<mem_handle>{a, b, c}));
    EXPECT_EQ(v(back_view)->next, front_view);
    EXPECT_EQ(v(front_view)->prev, back_view);
    EXPECT_EQ(cur_view, c);

    // Making a view current leaves the ring order alone. It is still c, b, a, so next from a wraps
    // to c, prev from c wraps back to a, and prev again gives b.
    set_current_view(a);  // the back view
    next_view();
    EXPECT_EQ(cur_view, c);
    prev_view();
    EXPECT_EQ(cur_view, a);
    prev_view();
    EXPECT_EQ(cur_view, b);
    EXPECT_EQ(cur_sheet, sh);
}

TEST_F(view_ring, the_current_view_has_the_double_frame_and_the_others_the_single) {
    // The places keep the corners of b and c in the open: a covers rows 5 to 14, while b starts at
    // row 2 and c at row 16.
    const mem_handle a = small_view(), b = open_view(8, 30, 2, 44, sh), c = open_view(6, 20, 16, 10, sh);
    // The order matters for the end of the test: b comes last, so the screen check finds b with
    // the double corner and c with the single one.
    for (mem_handle current : {c, a, b}) {
        set_current_view(current);
        for (mem_handle h : {a, b, c}) {
            // Read from the window's own cells, so the check holds for covered windows as well.
            const cell corner = window_cells(win(h))[0];
            EXPECT_EQ(corner & 0xff, h == current ? 0xC9 : 0xDA);
            EXPECT_EQ(corner >> 8, v(h)->colours[role_border]);
        }
    }
    // What the screen shows too.
    video_flush();
    const term_model t = terminal_snapshot();
    EXPECT_EQ(model_cell(t, 44, 2) & 0xff, 0xC9);
    EXPECT_EQ(model_cell(t, 10, 16) & 0xff, 0xDA);
}

TEST_F(view_ring, only_full_screen_views_are_raised_when_made_current) {
    const mem_handle small = small_view();
    const mem_handle full = open_view(24, 80, 0, 0, sh);
    EXPECT_EQ(stack(), (std::vector<mem_handle>{status_window_on_top(), v(full)->win, v(small)->win}));

    // Changes cur_view but neither the stack nor the ring: full stays in front, which is why
    // next_view from full reaches small further down.
    set_current_view(small);
    EXPECT_TRUE(above(v(full)->win, v(small)->win));  // stays covered
    set_current_view(full);
    EXPECT_EQ(stack(), (std::vector<mem_handle>{status_window_on_top(), v(full)->win, v(small)->win}));
    next_view();  // back to the small one
    EXPECT_EQ(cur_view, small);
    EXPECT_TRUE(above(v(full)->win, v(small)->win));

    // Moves the view in the ring and raises its window too, though only to just below the status
    // window.
    bring_view_to_front();
    EXPECT_EQ(front_view, small);
    EXPECT_EQ(ring_forward(), (std::vector<mem_handle>{small, full}));
    EXPECT_EQ(stack(), (std::vector<mem_handle>{status_window_on_top(), v(small)->win, v(full)->win}));
    video_flush();
    EXPECT_EQ(screen_cell(5, 5) & 0xff, 0xC9);  // its corner shows

    // The front view covered by a full-screen view made current since.
    set_current_view(full);
    set_current_view(small);
    EXPECT_TRUE(above(v(full)->win, v(small)->win));
    bring_view_to_front();
    EXPECT_TRUE(above(v(small)->win, v(full)->win));
    EXPECT_EQ(stack()[0], status_window_on_top());
    EXPECT_EQ(front_view, small);
}

TEST_F(view_ring, bring_view_to_front_moves_a_middle_view_and_keeps_the_ring_whole) {
    const mem_handle a = small_view(), b = small_view(), c = small_view();
    set_current_view(b);
    bring_view_to_front();
    EXPECT_EQ(ring_forward(), (std::vector<mem_handle>{b, c, a}));
    EXPECT_EQ(ring_backward(), (std::vector<mem_handle>{a, c, b}));
    // Moving the back view also has to hand back_view on to the one before it: b, c, a becomes a,
    // b, c with c at the back.
    set_current_view(a);
    bring_view_to_front();
    EXPECT_EQ(ring_forward(), (std::vector<mem_handle>{a, b, c}));
    EXPECT_EQ(ring_backward(), (std::vector<mem_handle>{c, b, a}));
    EXPECT_EQ(back_view, c);
}

TEST_F(view_ring, closing_the_front_view_makes_its_next_the_front_and_current) {
    const mem_handle a = small_view(), b = small_view(), c = small_view();
    // Taken before closing, as the view's record can't be asked for its window afterwards.
    const mem_handle c_win = v(c)->win;
    close_view();
    EXPECT_EQ(view_count, 2);
    EXPECT_EQ(front_view, b);
    EXPECT_EQ(cur_view, b);
    EXPECT_EQ(ring_forward(), (std::vector<mem_handle>{b, a}));
    EXPECT_EQ(ring_backward(), (std::vector<mem_handle>{a, b}));
    EXPECT_FALSE(on_stack(c_win));
    EXPECT_EQ(window_cells(win(b))[0] & 0xff, 0xC9);

    // The next of the back view is the front, so b takes over again; as the only view left it must
    // link to itself both ways.
    set_current_view(a);  // the back view
    close_view();
    EXPECT_EQ(front_view, b);
    EXPECT_EQ(back_view, b);
    EXPECT_EQ(v(b)->next, b);
    EXPECT_EQ(v(b)->prev, b);
    EXPECT_EQ(cur_view, b);
}

TEST_F(view_ring, closing_the_only_view_leaves_an_empty_ring) {
    std::strcpy(sheet_at(sh)->file_name, "/tmp/kept");
    // Without this flag the sheet would be discarded along with its last view.
    sheet_at(sh)->sheet_flags |= sheet_keep;
    const mem_handle h = small_view();
    const mem_handle w = v(h)->win;
    close_view();
    EXPECT_EQ(cur_view, 0u);
    EXPECT_EQ(front_view, 0u);
    EXPECT_EQ(back_view, 0u);
    EXPECT_EQ(view_count, 0);
    EXPECT_FALSE(on_stack(w));
    // The sheet still exists under this name, but find_view looks for views, and there is none
    // left.
    EXPECT_EQ(find_view("/tmp/kept"), 0u);
    close_view();  // nothing to close
    EXPECT_EQ(view_count, 0);
}

TEST_F(view_ring, closing_the_last_view_of_a_sheet_discards_it_unless_it_is_kept) {
    struct discard_case {
        uint16_t flags;
        bool discarded;
    };
    // The last close_view of each round takes the only view of sh, and the next round opens a new
    // one on it.
    sheet_at(sh)->sheet_flags |= sheet_keep;  // outlives each round's other view
    for (const discard_case& c : std::vector<discard_case>{{0, true}, {new_sheet_keep, false}}) {
        SCOPED_TRACE(c.flags);
        const mem_handle other = small_view(sh);
        const mem_handle s = named_sheet("/tmp/x", c.flags);
        const mem_handle first = small_view(s), second = small_view(s);
        // A block shown in the second view: its marks go with it.
        view_of(second)->block_begin = new_mark(sheet_at(s));
        view_of(second)->block_end = new_mark(sheet_at(s));
        view_of(second)->block_state = 1;
        // A copy, because the mark numbers are needed after the record is gone.
        const view closed = *v(second);
        close_view();
        EXPECT_EQ(cur_view, first);
        // The second view was the head of the sheet's view chain, so the head must move on to the
        // first.
        EXPECT_EQ(sheet_at(s)->first_view, first);
        EXPECT_EQ(view_of(first)->sheet_next, 0u);
        for (uint16_t m : {closed.cursor_mark, closed.block_begin, closed.block_end})
            EXPECT_EQ(mark_of(sheet_at(s), m)->row, free_mark_row) << m;

        // Read while the sheet surely exists; in the discarding round its record is gone after the
        // next close.
        const uint16_t chain = sheet_at(s)->chain;
        close_view();
        EXPECT_EQ(cur_view, other);
        EXPECT_EQ(cur_sheet, sh);
        // A freed sheet's chain heads the free-page list.
        EXPECT_EQ(heap_page_next(0) == chain, c.discarded);
        if (!c.discarded) {
            EXPECT_EQ(sheet_at(s)->first_view, 0u);
            EXPECT_STREQ(sheet_at(s)->file_name, "/tmp/x");
        }
        close_view();
        EXPECT_EQ(view_count, 0);
    }
}

TEST_F(view_ring, freeing_a_sheet_closes_its_views_first) {
    const mem_handle s = named_sheet("/tmp/gone");
    const mem_handle a = small_view(s);
    const mem_handle keep = small_view(sh);
    // The ring is now b, keep, a, so the views of s lie on both sides of the one that must
    // survive.
    const mem_handle b = small_view(s);
    const mem_handle a_win = v(a)->win, b_win = v(b)->win;
    // The current view is one of them: the view after it takes over.
    set_current_view(b);
    free_sheet(s);
    EXPECT_EQ(view_count, 1);
    EXPECT_EQ(cur_view, keep);
    EXPECT_EQ(cur_sheet, sh);
    EXPECT_EQ(ring_forward(), (std::vector<mem_handle>{keep}));
    EXPECT_EQ(v(keep)->next, keep);
    EXPECT_FALSE(on_stack(a_win));
    EXPECT_FALSE(on_stack(b_win));
    // The survivor was not current before, so its frame must have been redrawn as the double one.
    EXPECT_EQ(window_cells(win(keep))[0] & 0xff, 0xC9);

    // Every view of it: the ring ends empty.
    free_sheet(sh);
    EXPECT_EQ(view_count, 0);
    EXPECT_EQ(cur_view, 0u);
    EXPECT_EQ(front_view, 0u);
}

TEST_F(view_ring, find_view_compares_whole_names_exactly) {
    const mem_handle a_sheet = named_sheet("/src/main.c");
    const mem_handle a = small_view(a_sheet);
    const mem_handle b = small_view(named_sheet("/src/Main.c"));
    // Needs the sheet passed in, since cur_sheet is by now the one named with the capital M. Of
    // two views on one sheet, find_view returns the one nearer the front.
    const mem_handle a2 = small_view(a_sheet);  // in front of a
    EXPECT_EQ(find_view("/src/main.c"), a2);
    EXPECT_EQ(find_view("/src/Main.c"), b);
    for (const char* name : {"/src/MAIN.C", "/src/main.", "/src/main.c ", "src/main.c", ""})
        EXPECT_EQ(find_view(name), 0u) << '"' << name << '"';
    set_current_view(a2);
    close_view();
    EXPECT_EQ(find_view("/src/main.c"), a);
}

TEST_F(view_ring, view_at_walks_from_where_it_last_stood) {
    std::vector<mem_handle> views;
    for (int i = 0; i < 5; ++i) views.insert(views.begin(), small_view());  // front first
    // The walk remembers a view and its number, and the insertions at the front have shifted the
    // numbers, so it has to start afresh.
    reset_view_walk();
    // Mixes single steps, jumps and turns in both directions, so that a remembered position that
    // is off by one shows up at the next index.
    for (uint16_t n : {0, 1, 2, 3, 4, 2, 0, 4, 1}) EXPECT_EQ(view_at(n), views[n]) << n;
    EXPECT_EQ(view_at(5), 0u);
    EXPECT_EQ(view_at(60000), 0u);

    // From view 3, view 2 is one step back: the links in front of it are
    // never followed, so breaking them changes nothing.
    EXPECT_EQ(view_at(3), views[3]);
    view_of(views[0])->next = 0;
    view_of(views[1])->next = 0;
    EXPECT_EQ(view_at(2), views[2]);
    EXPECT_EQ(view_at(4), views[4]);
}

TEST_F(view_ring, view_label_is_the_colour_index_a_bullet_and_the_file_name) {
    small_view(named_sheet("/home/u/notes.txt"));
    small_view(named_sheet(""));
    reset_view_walk();
    // The view opened last is at the front, so label 0 carries the second colour index, 9, and
    // label 1 the first, 8.
    EXPECT_EQ(std::string(view_label(0)), "9\x07");
    // The hex escape ends at the slash because that is no hex digit; a name starting with a letter
    // from a to f would be swallowed by it.
    EXPECT_EQ(std::string(view_label(1)), "8\x07/home/u/notes.txt");
    EXPECT_EQ(view_label(2), nullptr);
}

TEST(view_ring_keys, a_broken_ring_shows_the_assert_box_in_view_at) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys(25);
        new_current_sheet();
        for (int i = 0; i < 4; ++i) open_view(10, 40, 5, 5, cur_sheet);
        reset_view_walk();
        // view_at(1) leaves the walk on view 1 and the same line cuts that view's next link, so
        // going on to view 3 runs into handle 0.
        view_of(view_at(1))->next = 0;
        // Starts as 1 so that the 0 expected at the end can only come from view_at returning after
        // the box was dismissed.
        mem_handle got = 1;
        const std::vector<std::string> shown = run_modal([&] { got = view_at(3); }, {' '});
        // ASSERT rather than EXPECT, because the lines below index shown[0].
        ASSERT_EQ(shown.size(), 1u) << "the box waits for a key";
        const std::vector<std::string> rows = lines_of(shown[0]);
        EXPECT_EQ(rows[10].substr(12, 13), "Assert Fails!");
        EXPECT_EQ(rows[11].substr(11, 8), "view_pic");
        EXPECT_EQ(rows[11].substr(25, 2), "33");
        EXPECT_EQ(rows[12].substr(11, 13), "cur_view != 0");
        EXPECT_EQ(got, 0u);
    });
}

}  // namespace
