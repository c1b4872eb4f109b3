// The menu bar, its pull-downs and the view list in the whole editor: Esc,
// Alt-F, F2, F3, F4, F7, F8 and F10; what each pull-down holds, where it
// shows and which help subject it names; moving between pull-downs; and the
// File menu's commands end to end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/scratch_dir.h"
#include "support/term_model.h"
#include "support/test_terminal.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text/view_pic.h"
#include "ui/help_context.h"

namespace {

// Reads the editor's live state in the same process, so the answer follows the current view: it
// changes after Alt-N or the view list. An unnamed sheet gives an empty string.
std::string sheet_name() { return current_sheet()->file_name; }
// Rows count from 0, so an editor started with "+45" gives 44 here.
int32_t cursor_row() { return mark_of(current_sheet(), view_of(cur_view)->cursor_mark)->row; }

std::string numbered(int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// The resize works both ways: a short string is filled with blanks, and one longer than the width
// is cut to it.
std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s;
}

// The width leaves out the two corners, so the result is width + 2 characters long. The bytes are
// line-drawing characters of code page 437, as the screen model holds them.
std::string rule(char left, char right, int width) { return left + std::string(size_t(width), '\xc4') + right; }

// A pull-down's box as the screen shows it: framed, an item a row.
struct menu_box {
    // Column of the left frame; the items' text starts one column further right.
    int x;
    // Row of the top frame; item i stands on row y + 1 + i.
    int y;
    int width;  // of an item
    std::vector<std::string> items;
};

// Compares characters but not colours, and only within the box's own columns, so whatever shows
// beside it does not matter. For file_box (y 2, eight items) the top frame is on row 2, the items
// are on rows 3 to 10 and the bottom frame is on row 11.
void expect_shown(const menu_box& m) {
    const size_t w = size_t(m.width) + 2;
    EXPECT_EQ(screen_row(m.y).substr(size_t(m.x), w), rule('\xda', '\xbf', m.width)) << screen_text();
    for (size_t i = 0; i < m.items.size(); ++i)
        EXPECT_EQ(screen_row(m.y + 1 + int(i)).substr(size_t(m.x), w), "\xb3" + padded(m.items[i], size_t(m.width)) + "\xb3");
    EXPECT_EQ(screen_row(m.y + 1 + int(m.items.size())).substr(size_t(m.x), w), rule('\xc0', '\xd9', m.width));
}

// A yes-or-no probe, used mostly to prove that a box is gone. One row is enough for that, and
// unlike expect_shown it records no failure itself.
bool first_item_shown(const menu_box& m) {
    return screen_row(m.y + 1).substr(size_t(m.x), size_t(m.width) + 2) == "\xb3" + padded(m.items[0], size_t(m.width)) + "\xb3";
}

// The item of the box in the highlight colour, or -1.
int highlighted(const menu_box& m) {
    // Taken from the live colour table, so the check keeps working if the menu's highlight colour
    // is changed there.
    const uint8_t lit = settings.colour_table[colours_menu][role_cursor];
    const term_model shown = terminal_snapshot();
    for (size_t i = 0; i < m.items.size(); ++i) {
        const int y = m.y + 1 + int(i);
        // A cell holds its character in the low byte and its colour in the high byte. Keeping the
        // cell's own character and putting the highlight colour over it makes the comparison turn
        // on colour alone: 'O' (4F) under colour 70 would be looked for as 704F.
        if (model_shows(shown, m.x + 1, y, uint16_t((screen_cell(m.x + 1, y) & 0xff) | lit << 8))) return int(i);
    }
    return -1;
}

const std::string bar_row = "\xb3 File  Block  Search Print  About  Options \xb3";
// The comparison stops after the bar's 45 columns, because the view beneath still shows to the
// right of it.
bool bar_shown() { return screen_row(1).substr(0, bar_row.size()) == bar_row; }

// The numbers are x, y and item width. In this box and the five after it, x is the column of the
// heading's first letter in bar_row: 'F' is at 2, 'B' at 8, 'S' at 15. Changing the bar's text
// therefore means moving the boxes.
const menu_box file_box{2, 2, 10, {"Load ", "Open", "Save", "Save As", "New window", "Duplicate", "Close", "Quit"}};
const menu_box block_box{8, 2, 6, {"Copy", "Delete", "Paste", "Zap", "Adjust", "Mode", "View", "Read", "Write"}};
// The last four items carry the option values of a freshly started editor, set flush right to 21
// columns. A test that changes the search settings must expect other text.
const menu_box search_box{15, 2, 21, {"Search", "Replace", "Next", "Previous", "Direction     FORWARD",
                                      "Case sensitive    NO ", "Match words only  NO ", "Query replace     YES"}};
const menu_box print_box{22, 2, 11, {"Print file", "Block print", "Scrap print", "Linefeed", "Formfeed"}};
const menu_box about_box{29, 2, 16, {"About the Editor"}};
const menu_box options_box{36, 2, 6, {"Load", "Save", "Colors", "Editor", "View", "Path"}};
// The sub-menu opens in the screen's top left corner, not beside the Block box.
const menu_box mode_box{0, 0, 7, {"Stream", "Lines", "Columns"}};

// Compares by value, field by field, so a test can write the expected context in braces. A null
// context counts as different.
bool same(const help_context* c, help_context want) {
    return c && c->group == want.group && c->topic == want.topic && c->x == want.x && c->y == want.y;
}

// The context expected whenever no menu or list is open. About names the same subject, so its row
// in the table below has the same four values.
constexpr help_context editing_help{1, 1, -1, -1};

struct pulldown_case {
    const char* name;
    const menu_box* box;
    int first_lit;               // the item it opens on
    help_context help;           // with that item highlighted
};

// The order must be that of the bar, since the first test moves right once per entry. In File,
// Block, Search and Options the topic is the item's index plus 2: Options opens on item 2,
// "Colors", and so on topic 4. Print counts from 10 instead.
const std::vector<pulldown_case> pulldowns = {
    {"File", &file_box, 0, {2, 2, 20, 10}},     {"Block", &block_box, 0, {3, 2, 20, 10}},
    {"Search", &search_box, 0, {6, 2, 20, 10}}, {"Print", &print_box, 0, {9, 10, 10, 10}},
    {"About", &about_box, 0, {1, 1, -1, -1}},   {"Options", &options_box, 2, {5, 4, 10, 10}},
};

TEST(menu_bar, esc_opens_the_bar_and_enter_drops_each_pull_down_with_its_items_and_help) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // One editor serves the whole loop, so every round starts from what the round before left
        // behind, including the bar's position.
        for (size_t i = 0; i < pulldowns.size(); ++i) {
            const pulldown_case& c = pulldowns[i];
            SCOPED_TRACE(c.name);
            keys({key_esc});
            ASSERT_TRUE(bar_shown()) << screen_text();
            EXPECT_EQ(screen_row(0).substr(0, 45), rule('\xda', '\xbf', 43));
            if (i > 0) keys({key_right});  // the bar opens where it was left: on the one before
            keys({key_enter});
            expect_shown(*c.box);
            EXPECT_EQ(highlighted(*c.box), c.first_lit);
            EXPECT_TRUE(same(cur_help_context, c.help)) << cur_help_context->group << " " << cur_help_context->topic;
            keys({key_down});
            // Down moves one item on, so the expected topic is one higher: File goes from 2 to 3,
            // Options from 4 to 5.
            help_context next = c.help;
            if (c.box != &about_box) ++next.topic;  // the subject follows the item, but not in About
            EXPECT_TRUE(same(cur_help_context, next)) << cur_help_context->topic;
            keys({key_esc});
            EXPECT_FALSE(bar_shown()) << "Esc in a pull-down closes the bar too";
            EXPECT_FALSE(first_item_shown(*c.box));
            EXPECT_TRUE(same(cur_help_context, editing_help));
        }
        keys({'a'});
        EXPECT_EQ(std::string(line_chars(line_at(current_sheet(), 0))), "a") << "editing goes on";
        // The 'a' typed above changed the sheet, so Alt-X asks about saving and 'n' answers it.
        // Without the 'n' the editor would not end.
        keys({key_alt_x, 'n'});
        EXPECT_EQ(wait_exit(), 0);
    });
}

struct walk_case {
    const char* name;
    std::vector<key_code> keys;  // after Esc
    const menu_box* open;        // null: only the bar
};

TEST(menu_bar, left_and_right_in_a_pull_down_open_the_neighbour_and_letters_on_the_bar_do_nothing) {
    // The bar wraps at both ends. In the last case four Lefts from File pass Options, About and
    // Print to reach Search, and one Right then returns to Print. In the sub-menu case Left leaves
    // both Mode and Block, and opens Block's neighbour File.
    const std::vector<walk_case> cases = {
        {"Left in File opens Options", {key_enter, key_left}, &options_box},
        {"Right in Options opens File", {key_enter, key_left, key_right}, &file_box},
        {"Right in File opens Block", {key_enter, key_right}, &block_box},
        {"twice", {key_enter, key_right, key_right}, &search_box},
        {"Left in Block's Mode sub-menu opens File", {key_right, key_enter, 'm', key_left}, &file_box},
        {"letters on the bar", {'b', 'q', 'S', key_down}, nullptr},
        {"Left and Right on the bar", {key_left, key_left, key_left, key_left, key_right, key_enter}, &print_box},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new editor for every case: the bar and the pull-downs remember their positions, so a
        // shared one would make the key sequences depend on the order of the cases.
        EXPECT_CHILD_PASSES([&c] {
            start_editor();
            keys({key_esc});
            for (key_code k : c.keys) keys({k});
            EXPECT_TRUE(bar_shown());
            // The boxes are told apart by address, so a case must point at one of these globals
            // and not at a copy. With a null pointer none matches, and all six must be absent.
            for (const menu_box* b : {&file_box, &block_box, &search_box, &print_box, &about_box, &options_box}) {
                if (b == c.open)
                    expect_shown(*b);
                else
                    EXPECT_FALSE(first_item_shown(*b)) << b->items[0];
            }
            keys({key_esc});
            if (c.open) {
                EXPECT_FALSE(bar_shown());
            } else {
                EXPECT_FALSE(bar_shown()) << "Esc on the bar closes it";
            }
            keys({key_alt_x});
            EXPECT_EQ(wait_exit(), 0);
        });
    }
}

TEST(menu_bar, the_bar_and_each_pull_down_open_where_they_were_left) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({key_esc, key_enter, key_down, key_down, key_down, key_esc});  // File, on "Save As"
        // The bar is still on File, so two Rights reach Search. Up from its first item wraps round
        // to the last, index 7.
        keys({key_esc, key_right, key_right, key_enter, key_up, key_esc});  // Search, on its last item
        keys({key_esc});
        keys({key_enter});
        expect_shown(search_box);
        EXPECT_EQ(highlighted(search_box), 7);
        // Left goes from Search through Block to File, which still has item 3 lit from the first
        // visit; its topic is 3 + 2 = 5.
        keys({key_left, key_left});
        EXPECT_EQ(highlighted(file_box), 3);
        EXPECT_TRUE(same(cur_help_context, {2, 5, 20, 10}));
        keys({key_esc, key_f3});
        EXPECT_EQ(highlighted(file_box), 3) << "the File pull-down alone remembers the same item";
        keys({key_esc, key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

struct alone_case {
    const char* name;
    key_code key;
    const menu_box* box;
};

TEST(pull_downs_alone, each_key_opens_its_pull_down_without_the_bar_where_left_and_right_move_the_highlight) {
    const std::vector<alone_case> cases = {
        {"Alt-F", key_alt_f, &file_box}, {"F3", key_f3, &file_box},       {"F2", key_f2, &print_box},
        {"F7", key_f7, &block_box},      {"F4", key_f4, &options_box},    {"F8", key_f8, &search_box},
    };
    for (const alone_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            start_editor();
            keys({c.key});
            expect_shown(*c.box);
            EXPECT_FALSE(bar_shown());
            // Read from the screen, not assumed to be 0, because Options opens on item 2.
            const int first = highlighted(*c.box);
            const int n = int(c.box->items.size());
            keys({key_left});
            // Adding n before taking 1 keeps the remainder from going negative. File (8 items,
            // first 0) gives 7, and the two Rights that follow give 1; Options (6 items, first 2)
            // gives 1 and then 3.
            EXPECT_EQ(highlighted(*c.box), (first + n - 1) % n) << "Left is Up here";
            keys({key_right, key_right});
            EXPECT_EQ(highlighted(*c.box), (first + 1) % n) << "Right is Down";
            keys({key_esc});
            EXPECT_FALSE(first_item_shown(*c.box));
            EXPECT_TRUE(same(cur_help_context, editing_help));
            keys({key_alt_x});
            EXPECT_EQ(wait_exit(), 0);
        });
    }
}

TEST(pull_downs_alone, the_search_menu_shows_the_current_search_options) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        settings.search_direction = -1;
        // This one value flips the three yes/no items together, as the expected texts below show.
        settings.search_flags = 0x100;
        keys({key_f8});
        // A copy, since search_box is shared with other tests. The new texts keep the 21 columns:
        // BACKWARD is a letter longer than FORWARD, so it has one blank fewer before it.
        menu_box changed = search_box;
        changed.items[4] = "Direction    BACKWARD";
        changed.items[5] = "Case sensitive    YES";
        changed.items[6] = "Match words only  YES";
        changed.items[7] = "Query replace     NO ";
        expect_shown(changed);
        keys({key_esc, key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(pull_downs_alone, the_mode_sub_menu_opens_on_the_mode_chosen_last) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({key_f7, 'm'});
        expect_shown(mode_box);
        EXPECT_EQ(highlighted(mode_box), 0);
        // Mode is item 5 of Block, which gives topic 7; the sub-menu keeps the subject of the item
        // that opened it.
        EXPECT_TRUE(same(cur_help_context, {3, 7, 20, 10}));
        keys({key_down});
        EXPECT_TRUE(same(cur_help_context, {3, 7, 20, 10})) << "one subject for the whole sub-menu";
        keys({'c'});
        EXPECT_FALSE(first_item_shown(mode_box));
        keys({key_f7, 'm'});
        EXPECT_EQ(highlighted(mode_box), 2) << "the chosen mode, although the highlight was on Lines";
        // Up moves the highlight from Columns to Lines before Esc, so a sub-menu that remembered
        // its highlight would open on 1 here and not on 2.
        keys({key_up, key_esc, key_f7, 'm'});
        EXPECT_EQ(highlighted(mode_box), 2) << "leaving with Esc changes nothing";
        keys({key_esc, key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

// ---- The File menu's commands ----

TEST(file_menu, save_writes_the_sheet_and_the_pull_down_shows_again) {
    scratch_dir d("tov-menus");
    d.put("a.c", "text\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c")}, .terminal = {}});
        // The 'x' goes in before the menu opens, so that there is a change to save. "Save" and
        // "Save As" share their first letter, and the file's new content shows which of them ran.
        keys({'x', key_esc, key_enter, 's'});
        EXPECT_EQ(d.get("a.c"), "xtext\n") << "s reaches Save";
        EXPECT_EQ(current_sheet()->modified, 0);
        EXPECT_TRUE(bar_shown());
        expect_shown(file_box);
        EXPECT_EQ(highlighted(file_box), 0) << "a hot letter leaves the highlight where it was";
        keys({key_esc});
        keys({'y', key_f3, 'S'});
        EXPECT_EQ(d.get("a.c"), "xytext\n") << "S reaches Save";
        EXPECT_FALSE(first_item_shown(file_box)) << "alone, the pull-down closes after its command";
        // No 'n' is needed: the save just before left nothing to ask about.
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(file_menu, save_of_an_unnamed_sheet_says_it_has_no_name) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({'x', key_alt_f, 's'});
        EXPECT_NE(screen_text().find("File has no name!"), std::string::npos) << screen_text();
        // The refused save left the sheet changed, so Alt-X still has to ask.
        keys({key_esc, key_alt_x});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << screen_text();
        keys({'n'});
        EXPECT_EQ(wait_exit(), 0) << screen_text();
    });
}

TEST(file_menu, new_window_opens_an_empty_unnamed_sheet_in_a_new_view) {
    scratch_dir d("tov-menus");
    d.put("a.c", "alpha\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c")}, .terminal = {}});
        const mem_handle first = cur_view;
        keys({key_esc, key_enter, 'n'});
        EXPECT_EQ(view_count, 2);
        EXPECT_NE(cur_view, first);
        EXPECT_EQ(sheet_name(), "");
        // An empty sheet has one empty line, not none.
        EXPECT_EQ(current_sheet()->line_count, 1u);
        EXPECT_TRUE(bar_shown()) << "the bar stays over the new view";
        expect_shown(file_box);
        keys({key_esc, 'z'});
        EXPECT_EQ(std::string(line_chars(line_at(current_sheet(), 0))), "z");
        // Column 0 is the view's frame, so the text starts at 1. The four blanks after the 'z'
        // prove that "alpha" from the view behind does not show through.
        EXPECT_EQ(screen_row(1).substr(1, 5), "z    ");
        keys({key_alt_n});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(std::string(line_chars(line_at(current_sheet(), 0))), "alpha");
        keys({key_alt_x, 'n'});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(file_menu, duplicate_opens_a_second_view_of_the_sheet_at_the_current_line) {
    scratch_dir d("tov-menus");
    d.put("a.c", numbered(60));
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {"+45", d.path("a.c")}, .terminal = {}});
        ASSERT_EQ(cursor_row(), 44);
        const mem_handle first = cur_view;
        const uint32_t top = view_of(first)->top_row;
        keys({key_esc, key_enter, 'd'});
        ASSERT_EQ(view_count, 2);
        EXPECT_NE(cur_view, first);
        EXPECT_EQ(view_of(cur_view)->sheet, view_of(first)->sheet);
        EXPECT_EQ(cursor_row(), 44);
        EXPECT_EQ(view_of(cur_view)->top_row, top);
        keys({key_esc});
        // Sheet row less top row gives the row inside the view, and the frame adds one more: with
        // a top row of 30, row 44 would be 14 in the view and 15 on the screen.
        const int text_row = 44 - int(top);
        EXPECT_EQ(screen_row(1 + text_row).substr(1, 8), "line 45 ") << screen_text();
        keys({'!'});
        keys({key_alt_n});
        EXPECT_EQ(cur_view, first);
        EXPECT_EQ(std::string(line_chars(line_at(current_sheet(), 44))), "!line 45") << "one sheet in both views";
        keys({key_alt_x, 'n', 'n'});  // asked for each view
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(file_menu, close_asks_about_changes_and_the_last_view_gives_way_to_an_empty_one) {
    scratch_dir d("tov-menus");
    d.put("a.c", "alpha\n");
    d.put("b.c", "beta\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c"), d.path("b.c")}, .terminal = {}});
        // The file named last on the command line is the current one.
        ASSERT_EQ(sheet_name(), d.path("b.c"));
        keys({'x', key_esc, key_enter, 'c'});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << screen_text();
        keys({key_esc});
        EXPECT_EQ(view_count, 2) << "cancelled";
        expect_shown(file_box);
        // Cancelling brought the pull-down back, so 'c' reaches Close again without reopening the
        // menu; 'n' then drops the change.
        keys({'c', 'n'});
        EXPECT_EQ(view_count, 1);
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_TRUE(bar_shown());
        keys({key_esc});
        EXPECT_EQ(screen_row(1).substr(1, 6), "alpha ");
        // This sheet was never changed, so Close goes ahead without a question.
        keys({key_alt_f, 'c'});
        EXPECT_EQ(view_count, 1);
        EXPECT_EQ(sheet_name(), "") << "a view on an empty sheet takes the last one's place";
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
    // Read after the child has ended: the 'x' typed into this sheet was refused at the question
    // and must not have reached the disk.
    EXPECT_EQ(d.get("b.c"), "beta\n");
}

TEST(file_menu, quit_ends_the_editor_through_the_quit_path) {
    struct quit_case {
        const char* name;
        std::vector<key_code> keys;
    };
    // The second case relies on wrapping: Up from the first item lands on Quit, the last. In the
    // last case Left on the bar goes from File round to Options, and Right in that pull-down comes
    // back to File.
    const std::vector<quit_case> cases = {
        {"through the bar", {key_esc, key_enter, 'q'}},
        {"through the bar, by the arrows", {key_esc, key_enter, key_up, key_enter}},
        {"Alt-F", {key_alt_f, 'Q'}},
        {"F3", {key_f3, 'q'}},
        {"from another pull-down", {key_esc, key_left, key_enter, key_right, 'q'}},
    };
    for (const quit_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            start_editor();
            for (key_code k : c.keys) keys({k});
            EXPECT_EQ(wait_exit(), 0);
        });
    }
}

TEST(file_menu, quit_with_an_unsaved_sheet_asks_as_alt_x_does) {
    scratch_dir d("tov-menus");
    d.put("a.c", "alpha\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c")}, .terminal = {}});
        keys({'x', key_esc, key_enter, 'q'});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << screen_text();
        EXPECT_FALSE(bar_shown()) << "the menus closed before the question";
        keys({key_esc});
        EXPECT_FALSE(editor_ended()) << "cancelled: editing goes on";
        EXPECT_FALSE(bar_shown());
        keys({'y'});
        // The 'x' survived the cancelled quit and the cursor still stands behind it, so 'y' lands
        // second.
        EXPECT_EQ(std::string(line_chars(line_at(current_sheet(), 0))), "xyalpha");
        keys({key_alt_f, 'q'});
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos);
        keys({'n'});
        EXPECT_EQ(wait_exit(), 0);
    });
    EXPECT_EQ(d.get("a.c"), "alpha\n");
}

// ---- F10, the view list ----

TEST(view_list, f10_lists_the_views_from_the_front_and_the_one_chosen_comes_forward) {
    scratch_dir d("tov-menus");
    d.put("a.c", "alpha\n");
    d.put("b.c", "beta\n");
    d.put("c.c", "gamma\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {d.path("a.c"), d.path("b.c"), d.path("c.c")}, .terminal = {}});
        ASSERT_EQ(view_count, 3);
        keys({key_f10});
        // box_pos[6] is (0, 0): three rows inside the inner half-block frame, 42 wide.
        EXPECT_EQ(screen_row(0).substr(0, 42), "\xde" + std::string(40, '\xdf') + "\xdd");
        // An entry is the view's number, the byte 07 and the file name. The views were opened as
        // 8, 9 and 10, and the newest is in front, so the list runs downwards from 10. padded also
        // cuts, so a long scratch path is expected to be cut at 40 columns.
        EXPECT_EQ(screen_row(1).substr(0, 42), "\xde" + padded("10\x07" + d.path("c.c"), 40) + "\xdd");
        EXPECT_EQ(screen_row(2).substr(0, 42), "\xde" + padded("9\x07" + d.path("b.c"), 40) + "\xdd");
        EXPECT_EQ(screen_row(3).substr(0, 42), "\xde" + padded("8\x07" + d.path("a.c"), 40) + "\xdd");
        EXPECT_EQ(screen_row(4).substr(0, 42), "\xde" + std::string(40, '\xdc') + "\xdd");
        EXPECT_TRUE(same(cur_help_context, {12, 1, 10, 10}));
        // Two Downs go from the front view, c.c, to the third entry, a.c.
        keys({key_down, key_down, key_enter});
        EXPECT_EQ(sheet_name(), d.path("a.c"));
        EXPECT_EQ(front_view, cur_view) << "brought to the front";
        EXPECT_TRUE(same(cur_help_context, editing_help));
        EXPECT_EQ(screen_row(1).substr(1, 6), "alpha ");

        keys({key_f10});
        EXPECT_EQ(screen_row(1).substr(1, 1), "8") << "the list starts at the new front";
        // Down moves the highlight to another view first; otherwise Esc and Enter would give the
        // same result.
        keys({key_down, key_esc});
        EXPECT_EQ(sheet_name(), d.path("a.c")) << "Esc chooses nothing";
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(view_list, more_than_fifteen_views_scroll_in_fifteen_rows) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // Sixteen new views and the one from the start make 17. Alt-F is needed every time because
        // a pull-down opened alone closes after its command.
        for (int i = 0; i < 16; ++i) keys({key_alt_f, 'n'});
        ASSERT_EQ(view_count, 17);
        const mem_handle back = back_view;
        keys({key_f10});
        EXPECT_EQ(screen_row(16).substr(0, 2), "\xde\xdc") << "15 rows and the frame";
        // Sixteen Downs go from entry 0 to entry 16, two more than fit in the fifteen rows. The
        // list then shows entries 2 to 16, with the last on screen row 15.
        for (int i = 0; i < 16; ++i) keys({key_down});
        // Two characters are compared, the number and the byte 07, so this holds only while the
        // back view's number has a single digit.
        EXPECT_EQ(screen_row(15).substr(1, 2), std::to_string(view_of(back)->colour_index) + "\x07");
        keys({key_enter});
        EXPECT_EQ(cur_view, back) << "the 17th view, reached by scrolling";
        EXPECT_EQ(front_view, back);
        // No text was typed in any of the 17 views, so one Alt-X ends the editor without a
        // question.
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

}  // namespace
