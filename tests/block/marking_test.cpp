// Marking a block with F5 and F6 in each mode, moving to its ends, the
// mode sub-menu, what a block covers, and the scrap stack.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "block/block.h"
#include "block/block_test_util.h"
#include "support/modal.h"

namespace {

using namespace block_test;

// Rows 0 to 13. The cells looked at lie in rows 0 to 12, which leaves row 13 free for the cursor.
const lines nine = numbered(14);

// One series of F5 and F6 presses and the block it must leave. inside and outside are sample cells
// close to the block's edges. Positions count from 0 and the end itself is left out: a stream from
// (5, 3) to (8, 2) holds (8, 1) but not (8, 2).
struct mark_case {
    const char* name;
    int32_t mode;
    std::vector<std::pair<key_code, pos>> presses;  // F5 or F6, each at its place
    int32_t want_state;
    std::vector<pos> inside;
    std::vector<pos> outside;
};

// The cases run one after another in a single editor, so each has to start without marks and free
// its own at the end.
TEST(block_marking, f5_and_f6_show_the_block_when_its_begin_lies_before_its_end) {
    // The first press sets both marks at (0, 0) and then moves its own. F5 alone at (5, 3)
    // therefore puts the begin after the end and shows nothing, while F6 alone at (2, 3) shows the
    // text from the top. Shown does not mean that something is covered: Lines from (10, 0) to (10,
    // 4) is shown and covers no line.
    const std::vector<mark_case> cases = {
        {"F5 then F6 at the same place", block_stream, {{key_f5, {5, 3}}, {key_f6, {5, 3}}}, block_hidden, {}, {{5, 3}}},
        {"F5 alone: both marks start at the top", block_stream, {{key_f5, {5, 3}}}, block_hidden, {}, {{0, 0}, {5, 3}}},
        {"F6 alone: from the start of the sheet", block_stream, {{key_f6, {2, 3}}}, block_shown,
         {{0, 0}, {1, 5}, {2, 2}}, {{2, 3}}},
        {"Stream over lines", block_stream, {{key_f5, {5, 3}}, {key_f6, {8, 2}}}, block_shown,
         {{5, 3}, {6, 0}, {7, 9}, {8, 1}}, {{5, 2}, {8, 2}}},
        {"F6 first, then F5: the same block", block_stream, {{key_f6, {8, 2}}, {key_f5, {5, 3}}}, block_shown,
         {{5, 3}, {8, 1}}, {{5, 2}, {8, 2}}},
        {"end before begin", block_stream, {{key_f5, {8, 2}}, {key_f6, {5, 3}}}, block_hidden, {}, {{6, 0}}},
        {"Lines from 10 to 12 covers 10 and 11", block_lines, {{key_f5, {10, 0}}, {key_f6, {12, 0}}}, block_shown,
         {{10, 0}, {11, 5}}, {{9, 0}, {12, 0}}},
        {"Lines on one line covers nothing", block_lines, {{key_f5, {10, 0}}, {key_f6, {10, 4}}}, block_shown, {},
         {{10, 0}, {10, 2}}},
        {"Columns", block_columns, {{key_f5, {1, 2}}, {key_f6, {3, 5}}}, block_shown, {{1, 2}, {2, 4}, {3, 4}},
         {{1, 1}, {2, 5}, {4, 3}, {0, 3}}},
        {"Columns with the end left of the begin", block_columns, {{key_f5, {1, 5}}, {key_f6, {3, 2}}}, block_hidden,
         {}, {{2, 3}}},
        {"showing again after hiding", block_stream,
         {{key_f5, {1, 0}}, {key_f6, {2, 0}}, {key_f6, {1, 0}}, {key_f6, {3, 0}}}, block_shown, {{2, 5}}, {{3, 0}}},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const mark_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(nine);
            cv()->block_state = block_no_marks;  // a fresh view's marks
            // The mode has to be set before the presses, because it decides whether two marks make
            // a shown block. (1, 5) and (3, 2) stay hidden in Columns, where the end must lie to
            // the right of the begin, though a stream may end in a lower column than it begins.
            choose_mode(c.mode);
            for (const auto& [key, at] : c.presses) {
                put_cursor(at);
                keys({key});
            }
            put_cursor({13, 0});  // the cursor's own colour away from the cells looked at
            // put_cursor writes the mark directly and sends no key, so the screen is brought up to
            // date here before its cells are read.
            refresh();
            EXPECT_EQ(cv()->block_state, c.want_state);
            EXPECT_EQ(block_defined(), c.want_state == block_shown);
            // Indexed by mode: 0 is stream, 1 lines, 2 columns, the same order as the letters in
            // choose_mode.
            static const char signs[] = {'\xb1', '\xf0', '\xfe'};
            EXPECT_EQ(block_sign(), c.want_state == block_shown ? signs[c.mode] : ' ');
            const uint8_t block = block_bg(), normal = normal_bg();
            // Each cell is checked twice, once by what block_shows_at answers and once by the
            // background on the screen, so a fault in the painting shows up apart from one in the
            // reckoning.
            for (pos p : c.inside) {
                EXPECT_TRUE(block_shows_at(cv(), uint32_t(p.row), p.col)) << p;
                EXPECT_EQ(shown_attr(p), block) << p;
            }
            for (pos p : c.outside) {
                EXPECT_FALSE(block_shows_at(cv(), uint32_t(p.row), p.col)) << p;
                EXPECT_EQ(shown_attr(p), normal) << p;
            }
            // The next case overwrites block_state with block_no_marks, which would lose track of
            // these two marks, so they are freed while the view still names them. The block is
            // hidden first, so that no shown block rests on freed marks.
            if (cv()->block_state != block_no_marks) {
                hide_block();
                free_mark(cv()->block_begin);
                free_mark(cv()->block_end);
            }
        }
    });
}

// A mode switch keeps the block's state and does not weigh the marks again. (5, 3) and (8, 2)
// would not have been shown had they been set in Columns mode, but they stay shown when the mode
// changes under them.
TEST(block_marking, a_mode_switch_keeps_the_block_shown_and_paints_it_anew) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(nine);
        mark_block(block_stream, {5, 3}, {8, 2});
        ASSERT_TRUE(block_defined());
        put_cursor({13, 0});
        refresh();
        const uint8_t block = block_bg(), normal = normal_bg();

        choose_mode(block_columns);
        EXPECT_TRUE(block_defined()) << "shown, though 3 is not left of 2";
        EXPECT_EQ(block_sign(), '\xfe');
        // The stream covered all four cells, so they would still have the block's background if
        // the switch did not repaint.
        for (pos p : {pos{5, 3}, pos{6, 0}, pos{6, 2}, pos{7, 2}})
            EXPECT_EQ(shown_attr(p), normal) << "a Columns block that covers nothing, at " << p;

        choose_mode(block_lines);
        EXPECT_EQ(block_sign(), '\xf0');
        // (5, 0) lies before the stream's begin and is covered just because Lines mode ignores the
        // columns.
        for (pos p : {pos{5, 0}, pos{6, 4}, pos{7, 9}}) EXPECT_EQ(shown_attr(p), block) << p;
        // Row 8 holds the end mark and Lines mode leaves that row out, though the stream covered
        // (8, 0).
        EXPECT_EQ(shown_attr({8, 0}), normal);
        EXPECT_EQ(shown_attr({4, 0}), normal);
    });
}

TEST(block_marking, shift_f5_and_shift_f6_go_to_the_ends) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(nine, {4, 4});
        keys({key_shift_f5});
        EXPECT_EQ(cursor(), (pos{4, 4})) << "no marks yet: nothing happens";
        keys({key_shift_f6});
        EXPECT_EQ(cursor(), (pos{4, 4}));

        mark_block(block_stream, {2, 1}, {6, 3});
        put_cursor({9, 0});
        keys({key_shift_f5});
        EXPECT_EQ(cursor(), (pos{2, 1}));
        // The status line counts from 1, so row 2 reads 3 here and column 3 reads 4 below.
        EXPECT_EQ(shown_line_number(status_row), "3");
        keys({key_shift_f6});
        EXPECT_EQ(cursor(), (pos{6, 3}));
        EXPECT_EQ(shown_column(status_row), "4");

        // The marks stay on their text while lines go in above them.
        put_cursor({0, 0});
        // Enter at (0, 0) pushes the text down one row, which takes the begin mark from (2, 1) to
        // (3, 1).
        keys({key_enter, key_shift_f5});
        EXPECT_EQ(cursor(), (pos{3, 1}));
    });
}

// Calls inside_block directly, with the same two marks in each mode and no editor running. Stream
// takes the lines between the ends whole, so (11, 90) is in. Lines looks at the line alone, so
// (10, 0) is in though it lies left of the begin. Columns tests both numbers, so (11, 2) is out.
TEST(block_marking, inside_block_by_mode) {
    const block_pos b{10, 3}, e{12, 5};
    const struct {
        int32_t mode;
        block_pos p;
        bool want;
    } cases[] = {
        {block_stream, {10, 3}, true},   {block_stream, {10, 2}, false}, {block_stream, {11, 0}, true},
        {block_stream, {11, 90}, true},  {block_stream, {12, 4}, true},  {block_stream, {12, 5}, false},
        {block_lines, {10, 0}, true},    {block_lines, {11, 99}, true},  {block_lines, {12, 0}, false},
        {block_lines, {9, 5}, false},    {block_columns, {10, 3}, true}, {block_columns, {12, 4}, true},
        {block_columns, {12, 5}, false}, {block_columns, {11, 2}, false}, {block_columns, {13, 3}, false},
        {block_columns, {9, 4}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inside_block(c.p, b, e, c.mode), c.want)
            << "mode " << c.mode << " at (" << c.p.line << ", " << c.p.col << ")";
}

TEST(scrap_stack, start_up_leaves_one_empty_scrap_kept_and_never_saved) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        ASSERT_NE(scrap_stack, nullptr);
        EXPECT_EQ(scrap_stack->next, nullptr);
        EXPECT_EQ(scrap_stack->mode, uint32_t(block_lines));
        const sheet* s = sheet_at(current_scrap_sheet());
        EXPECT_EQ(s->line_count, 0u);
        // Masked and compared as a pair, so the check fails if either flag is missing and ignores
        // the sheet's other flags.
        EXPECT_EQ(s->sheet_flags & (sheet_keep | sheet_no_save), sheet_keep | sheet_no_save);
        EXPECT_NE(current_scrap_sheet(), cur_sheet);
    });
}

TEST(scrap_stack, push_and_pop_and_popping_an_empty_stack) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        // This start, unlike start_editor, leaves the scrap stack empty, and the handle 0 stands
        // for no scrap.
        EXPECT_EQ(current_scrap_sheet(), 0u);
        ASSERT_TRUE(push_scrap());
        const mem_handle bottom = current_scrap_sheet();
        ASSERT_TRUE(push_scrap());
        EXPECT_NE(current_scrap_sheet(), bottom);
        EXPECT_EQ(scrap_stack->next->sheet, bottom);
        EXPECT_TRUE(pop_scrap());
        EXPECT_EQ(current_scrap_sheet(), bottom);
        EXPECT_TRUE(pop_scrap());
        EXPECT_EQ(scrap_stack, nullptr);

        // Popping an empty stack waits in a message box, so the call runs under answering, which
        // supplies the Esc and keeps the screen shown meanwhile.
        boxed b = answering({key_esc}, [] { return int16_t(pop_scrap()); });
        EXPECT_EQ(b.result, 0);
        ASSERT_EQ(b.screens.size(), 1u);
        EXPECT_NE(box_row(b.screens[0], 1).find("4    201"), std::string::npos) << box_row(b.screens[0], 1);
        EXPECT_NE(b.screens[0].find("No current scrap buffer"), std::string::npos);
        EXPECT_NE(box_row(b.screens[0], 5).find("ESC-abort"), std::string::npos);
    });
}

TEST(scrap_stack, view_shows_the_scrap_and_block_commands_there_are_refused) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"one", "two", "three"});
        mark_block(block_lines, {0, 0}, {2, 0});
        keys({key_f7, 'c'});
        // Kept to prove later that closing the scrap's view leads back to this one.
        const mem_handle text_view = cur_view;
        keys({key_f7, 'v'});
        EXPECT_NE(cur_view, text_view);
        EXPECT_EQ(cur_sheet, current_scrap_sheet());
        EXPECT_EQ(text(), (lines{"one", "two"}));
        EXPECT_NE(screen_text().find("two"), std::string::npos);

        keys({key_f7, 'p'});
        EXPECT_EQ(box_shown(), "4/202 ESC-cancel");
        EXPECT_NE(screen_text().find("Bad block command:  active sheet == scrap sheet"), std::string::npos);
        keys({key_esc});
        EXPECT_EQ(text(), (lines{"one", "two"})) << "nothing pasted";

        // The scrap's own view can hold a block too; Copy and Delete each get a fresh one, because
        // the refused Copy hides its block.
        mark_block(block_lines, {0, 0}, {1, 0});
        keys({key_f7, 'c'});
        EXPECT_EQ(box_shown(), "4/202 ESC-cancel");
        keys({key_esc});
        EXPECT_FALSE(block_defined()) << "Copy hid the block before it refused";
        EXPECT_EQ(text(), (lines{"one", "two"}));
        mark_block(block_lines, {0, 0}, {1, 0});
        keys({key_f7, 'd'});
        EXPECT_EQ(box_shown(), "4/202 ESC-cancel");
        keys({key_esc});
        EXPECT_TRUE(block_defined()) << "a refused Delete leaves the block shown";
        EXPECT_EQ(block_sign(), '\xf0');
        EXPECT_EQ(text(), (lines{"one", "two"}));

        // Edits in the scrap's view are what the next paste puts in.
        put_cursor({0, 0});
        // X goes in at the start of "one", and Alt-Q then closes the scrap's view.
        keys({'X', key_alt_q});
        EXPECT_EQ(cur_view, text_view);
        EXPECT_EQ(scrap_text(), (lines{"Xone", "two"}));
        EXPECT_NE(current_scrap_sheet(), 0u) << "closing its last view keeps the scrap";
        put_cursor({0, 0});
        keys({key_f7, 'p'});
        EXPECT_EQ(text(), (lines{"Xone", "two", "one", "two", "three"}));
    });
}

}  // namespace

namespace {

// Each call passes a mark or mode outside its range and must stop in an assertion box. A space
// lets the editor go on, and the function then has to return without having changed the view's
// mode.
TEST(block_checks, a_bad_mark_or_mode_is_reported_and_the_editor_goes_on) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        new_current_sheet();
        // The calls work on the current view, and the loop reads its block_mode, so a sheet and a
        // view must exist first.
        new_view(0);
        const struct {
            const char* name;
            std::function<void()> call;
            const char* expression;
        } cases[] = {
            {"a third mark", [] { set_block_mark(2); }, "FALSE"},
            {"going to a third mark", [] { goto_block_mark(2); }, "FALSE"},
            {"mode 3", [] { set_block_mode(3); }, "mode >= 0 && mode < 3"},
            {"mode -1", [] { set_block_mode(-1); }, "mode >= 0 && mode < 3"},
            {"inside a block of mode 7", [] { EXPECT_FALSE(inside_block({0, 0}, {0, 0}, {1, 0}, 7)); }, "FALSE"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const int32_t mode = view_of(cur_view)->block_mode;
            // answering wants a number back and these calls give none. The 1 is reached once the
            // call has returned, so it shows that the function came back after the key.
            boxed b = answering({' '}, [&] {
                c.call();
                return int16_t(1);
            });
            EXPECT_EQ(b.result, 1) << "a key other than Esc goes on";
            ASSERT_EQ(b.screens.size(), 1u);
            EXPECT_NE(b.screens[0].find("Assert Fails!"), std::string::npos);
            EXPECT_NE(b.screens[0].find("block"), std::string::npos);
            EXPECT_NE(b.screens[0].find(c.expression), std::string::npos);
            EXPECT_EQ(view_of(cur_view)->block_mode, mode) << "nothing stored";
        }
    });
}

}  // namespace
