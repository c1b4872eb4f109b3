// Typing, tabs, auto-indent, deletion and pasting through the whole
// editor: keys in; the sheet's text, the cursor and the status line out.

#include "edit/typing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit/edit_test_util.h"
#include "text/line_edit.h"

namespace {

using namespace edit_test;

constexpr int status_row = 24;

// Cases fill the members by position, so inserting or reordering one silently shifts the tables
// below. The trailing defaults let a case stop early, but one that sets a late member has to spell
// out those before it: a case checking modified ends in "true, true, false, 4, 0".
struct edit_case {
    const char* name;
    lines text;
    pos at;
    std::vector<key_code> keys;
    lines want;
    // May lie beyond the end of the line: the cursor is free to stand there, and the line is not
    // padded until something is typed.
    pos want_at;
    bool insert = true;
    bool auto_indent = true;
    // Chooses what Tab does: true goes to fixed stops every tab_size columns, false to the next
    // word start in a line above. Either way blanks go into the text, not a tab byte.
    bool use_tabs = false;
    int16_t tab_size = 4;
    int modified = -1;  // -1: not checked
};

// The cases of a table share one running editor, so text, cursor, modes and tab size are set
// afresh each time; anything left out would leak in from the case before. A case that expects
// modified to be 0 also counts on set_sheet_text leaving the flag clear.
void run_cases(const std::vector<edit_case>& cases) {
    for (const edit_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_sheet_text(c.text, c.at);
        set_mode(view_insert, c.insert);
        set_mode(view_auto_indent, c.auto_indent);
        set_mode(view_use_tabs, c.use_tabs);
        cv()->tab_size = c.tab_size;
        refresh();
        for (key_code k : c.keys) keys({k});
        EXPECT_EQ(text(), c.want);
        EXPECT_EQ(cursor(), c.want_at);
        if (c.modified >= 0) {
            EXPECT_EQ(current_sheet()->modified, c.modified);
            // The flag and its sign on the screen are checked together, so a command that sets one
            // without redrawing the other fails.
            EXPECT_EQ(screen_row(status_row)[4], c.modified ? '\xEB' : ' ');
        }
        // The status line counts columns from 1 and want_at from 0, so column 4 must show as "5".
        // This is checked even for keys that only move the cursor.
        EXPECT_EQ(shown_column(status_row), std::to_string(c.want_at.col + 1));
    }
}

void run_in_editor(const std::vector<edit_case>& cases) {
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        run_cases(cases);
    });
}

// With "ab" and the cursor at column 6, typing x first fills columns 2 to 5 with blanks, in
// overwrite mode as well. The byte 0x0A is stored in the line like any other character; it does
// not split it.
TEST(edit_typing, characters_in_insert_and_overwrite_mode) {
    run_in_editor({
        {"insert in the middle", {"abcdef"}, {0, 3}, {'x'}, {"abcxdef"}, {0, 4}},
        {"overwrite in the middle", {"abcdef"}, {0, 3}, {'x'}, {"abcxef"}, {0, 4}, false},
        {"insert past the end pads", {"ab"}, {0, 6}, {'x'}, {"ab    x"}, {0, 7}},
        {"overwrite past the end pads", {"ab"}, {0, 6}, {'x'}, {"ab    x"}, {0, 7}, false},
        {"overwrite at the end appends", {"ab"}, {0, 2}, {'c', 'd'}, {"abcd"}, {0, 4}, false},
        {"control characters are typed", {""}, {0, 0}, {0x0C, 0x0A, 0x01}, {"\x0c\x0a\x01"}, {0, 3}},
        {"a character of code page 437", {""}, {0, 0}, {0x82}, {"\x82"}, {0, 1}},
    });
}

// The new line takes the leading blanks of the text left of the cursor, or of the nearest
// non-empty line above when there is none. If no text moves down, the blanks are not stored: after
// "    foo" the new line is "" with the cursor at column 4, and the next character does the
// padding.
TEST(edit_typing, enter_with_and_without_auto_indent) {
    run_in_editor({
        {"inside an indented line", {"    foo(bar);"}, {0, 8}, {key_enter}, {"    foo(", "    bar);"}, {1, 4}},
        {"at the end of an indented line", {"    foo"}, {0, 7}, {key_enter}, {"    foo", ""}, {1, 4}},
        {"a character after it pads", {"    foo"}, {0, 7}, {key_enter, 'x'}, {"    foo", "    x"}, {1, 5}},
        {"past the end", {"    foo"}, {0, 12}, {key_enter}, {"    foo", ""}, {1, 4}},
        {"at column 0 the indentation goes before the text", {"    top", "abc"}, {1, 0}, {key_enter},
         {"    top", "", "    abc"}, {2, 4}},
        {"the nearest non-empty line above counts", {"  a", "", ""}, {2, 0}, {key_enter}, {"  a", "", "", ""}, {3, 2}},
        {"a line of blanks is all indentation", {"   "}, {0, 3}, {key_enter}, {"   ", ""}, {1, 3}},
        {"a tab ends the indentation", {"  \tx"}, {0, 4}, {key_enter}, {"  \tx", ""}, {1, 2}},
        {"on line 0 at column 0 nothing is above", {"  abc"}, {0, 0}, {key_enter}, {"", "  abc"}, {1, 0}},
        {"overwrite mode inserts the blanks too", {"    foo(bar);"}, {0, 8}, {key_enter}, {"    foo(", "    bar);"},
         {1, 4}, false},
        {"auto-indent off", {"    foo(bar);"}, {0, 8}, {key_enter}, {"    foo(", "bar);"}, {1, 0}, true, false},
    });
}

// Fixed stops are multiples of the tab size: from column 5 with size 4, three blanks lead to 8.
// Size 0 counts as 8, so two tabs from 5 reach 8 and then 16, adding 11 blanks. In overwrite mode
// Tab moves the cursor and leaves the text and the modified flag alone.
TEST(edit_typing, tab_with_fixed_stops_and_smart_tab) {
    const lines above = {"int  count = 0;", ""};
    // Words start at columns 0, 5, 11 and 13 and the line ends at 15; these are the stops the
    // smart cases walk through. At 15 a further Tab does nothing.
    const std::string ints = "int  count = 0;";
    run_in_editor({
        {"fixed: at column 5", {"abcdefgh"}, {0, 5}, {key_tab}, {"abcde   fgh"}, {0, 8}, true, true, true},
        {"fixed: at column 8", {"abcdefghij"}, {0, 8}, {key_tab}, {"abcdefgh    ij"}, {0, 12}, true, true, true},
        {"fixed: tab size 0 stops every 8", {"abcdefgh"}, {0, 5}, {key_tab, key_tab},
         {"abcde" + std::string(11, ' ') + "fgh"}, {0, 16}, true, true, true, 0},
        {"fixed: overwrite moves only", {"abcdef"}, {0, 1}, {key_tab}, {"abcdef"}, {0, 4}, false, true, true, 4, 0},
        {"fixed: overwrite with tab size 0", {""}, {0, 9}, {key_tab}, {""}, {0, 16}, false, true, true, 0, 0},
        {"smart: to the next word above", above, {1, 0}, {key_tab}, {ints, "     "}, {1, 5}},
        {"smart: twice", above, {1, 0}, {key_tab, key_tab}, {ints, std::string(11, ' ')}, {1, 11}},
        {"smart: three times", above, {1, 0}, {key_tab, key_tab, key_tab}, {ints, std::string(13, ' ')}, {1, 13}},
        {"smart: up to the end of the line above", above, {1, 0}, {key_tab, key_tab, key_tab, key_tab},
         {ints, std::string(15, ' ')}, {1, 15}},
        {"smart: not past the end of the line above", above, {1, 15}, {key_tab}, above, {1, 15}, true, true, false, 4, 0},
        {"smart: overwrite moves only", above, {1, 0}, {key_tab, key_tab, key_tab}, above, {1, 13}, false, true, false,
         4, 0},
        {"smart: past empty lines", {ints, "", ""}, {2, 0}, {key_tab}, {ints, "", "     "}, {2, 5}},
        {"smart: a tab counts as a word character", {"\tx  y", ""}, {1, 0}, {key_tab}, {"\tx  y", "    "}, {1, 4}},
        {"smart: on line 0", {"abc def"}, {0, 0}, {key_tab}, {"abc def"}, {0, 0}, true, true, false, 4, 0},
    });
}

// Commands that find nothing to delete must leave modified at 0, even when they move the cursor,
// as Ctrl-B does past the end of an empty line. Ctrl-Y on the only line empties it instead of
// removing it, and keeps the column; elsewhere it goes to column 0, one line up if the last line
// went.
TEST(edit_typing, deleting_characters_and_lines) {
    const lines five = {"l0", "l1", "l2", "l3", "l4"};
    run_in_editor({
        {"backspace deletes left", {"abc"}, {0, 2}, {key_backspace}, {"ac"}, {0, 1}, true, true, false, 4, 1},
        {"backspace at column 0 joins", five, {4, 0}, {key_backspace}, {"l0", "l1", "l2", "l3l4"}, {3, 2}},
        {"backspace on line 0", {"abc"}, {0, 0}, {key_backspace}, {"abc"}, {0, 0}, true, true, false, 4, 0},
        {"backspace past the end only moves", {"ab"}, {0, 5}, {key_backspace}, {"ab"}, {0, 4}, true, true, false, 4, 0},
        {"del deletes under the cursor", {"abc"}, {0, 1}, {key_del}, {"ac"}, {0, 1}},
        {"del at the end does not join", {"abc", "def"}, {0, 3}, {key_del}, {"abc", "def"}, {0, 3}, true, true, false, 4,
         0},
        {"ctrl-y on the last line", {"a", "b", "c"}, {2, 1}, {key_ctrl_y}, {"a", "b"}, {1, 0}},
        {"ctrl-y in the middle", {"a", "b", "c"}, {1, 1}, {key_ctrl_y}, {"a", "c"}, {1, 0}},
        {"ctrl-y on the only line", {"abc"}, {0, 2}, {key_ctrl_y}, {""}, {0, 2}, true, true, false, 4, 1},
        {"ctrl-e", {"abcdef"}, {0, 2}, {key_ctrl_e}, {"ab"}, {0, 2}, true, true, false, 4, 1},
        {"ctrl-e at the end", {"abcdef"}, {0, 6}, {key_ctrl_e}, {"abcdef"}, {0, 6}, true, true, false, 4, 0},
        {"ctrl-b", {"abcdef"}, {0, 4}, {key_ctrl_b}, {"ef"}, {0, 0}, true, true, false, 4, 1},
        {"ctrl-b at column 0 leaves the sheet unmodified", {"abcdef"}, {0, 0}, {key_ctrl_b}, {"abcdef"}, {0, 0}, true,
         true, false, 4, 0},
        {"ctrl-b past the end empties the line", {"abc"}, {0, 7}, {key_ctrl_b}, {""}, {0, 0}},
        {"ctrl-b past the end of an empty line", {"", "x"}, {0, 7}, {key_ctrl_b}, {"", "x"}, {0, 0}, true, true, false, 4,
         0},
    });
}

// Ctrl-T takes a word together with the blanks after it. Ctrl-R works leftwards and takes the
// blanks first, then the word before them: "foo  bar" becomes "foo  " and then "". When those
// blanks reach back to column 0, the line break goes with them, so "ab" and "  cd" become "abcd".
// A word that starts at column 0 stops it there, so the line above is not joined.
TEST(edit_typing, deleting_words) {
    run_in_editor({
        {"ctrl-t: the word and the blanks", {"foo  bar"}, {0, 0}, {key_ctrl_t}, {"bar"}, {0, 0}},
        {"ctrl-t: blanks only", {"foo  bar"}, {0, 3}, {key_ctrl_t}, {"foobar"}, {0, 3}},
        {"ctrl-t: tabs go with the blanks", {"ab\t cd"}, {0, 0}, {key_ctrl_t}, {"cd"}, {0, 0}},
        {"ctrl-t: one other character", {"a.b"}, {0, 1}, {key_ctrl_t}, {"ab"}, {0, 1}},
        {"ctrl-t: a tab under the cursor goes alone", {"a\t\tb"}, {0, 1}, {key_ctrl_t}, {"a\tb"}, {0, 1}},
        {"ctrl-t: at the end joins", {"foo", "bar"}, {0, 3}, {key_ctrl_t}, {"foobar"}, {0, 3}},
        {"ctrl-t: past the end joins after the text", {"foo", "bar"}, {0, 6}, {key_ctrl_t}, {"foobar"}, {0, 3}},
        {"ctrl-t: at the end of the last line", {"foo"}, {0, 3}, {key_ctrl_t}, {"foo"}, {0, 3}, true, true, false, 4, 0},
        {"ctrl-r: just after foo  bar", {"foo  bar"}, {0, 8}, {key_ctrl_r}, {"foo  "}, {0, 5}},
        {"ctrl-r: twice", {"foo  bar"}, {0, 8}, {key_ctrl_r, key_ctrl_r}, {""}, {0, 0}},
        {"ctrl-r: twice on a later line", {"x", "foo  bar"}, {1, 8}, {key_ctrl_r, key_ctrl_r}, {"x", ""}, {1, 0}},
        {"ctrl-r: at column 0 joins", {"foo", "bar"}, {1, 0}, {key_ctrl_r}, {"foobar"}, {0, 3}},
        {"ctrl-r: past the end deletes the last word, not the line break", {"foo  bar", "next"}, {0, 12}, {key_ctrl_r},
         {"foo  ", "next"}, {0, 5}},
        {"ctrl-r: past the end of an empty line joins it up", {"abc", ""}, {1, 4}, {key_ctrl_r}, {"abc"}, {0, 3}},
        {"ctrl-r: one other character", {"a.b"}, {0, 2}, {key_ctrl_r}, {"ab"}, {0, 1}},
        {"ctrl-r: the word in the middle", {"one two"}, {0, 6}, {key_ctrl_r}, {"one o"}, {0, 4}},
        {"ctrl-r: blanks to column 0, then the line break", {"ab", "  cd"}, {1, 2}, {key_ctrl_r}, {"abcd"}, {0, 2}},
        {"ctrl-r: at the start of the text", {"abc"}, {0, 0}, {key_ctrl_r}, {"abc"}, {0, 0}, true, true, false, 4, 0},
    });
}

TEST(edit_typing, ins_switches_the_mode_and_the_status_line_shows_it) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"abc"}, {0, 1});
        refresh();
        EXPECT_EQ(screen_row(status_row)[78], 'I');
        keys({key_ins});
        EXPECT_FALSE(cv()->flags & view_insert);
        EXPECT_EQ(screen_row(status_row)[78], 'O');
        // In overwrite mode x replaces b and gives "axc"; back in insert mode y goes in before the
        // c.
        keys({'x', key_ins, 'y'});
        EXPECT_EQ(text(), (lines{"axyc"}));
        EXPECT_EQ(screen_row(status_row)[78], 'I');
    });
}

// ---- At the line store's limits ----

struct refusal_case {
    const char* name;
    lines text;
    pos at;
    std::vector<key_code> keys;  // or pasted bytes
    // Sent after the keys, between the paste markers; empty means no paste at all. A case that
    // sets insert or use_tabs without pasting therefore gives "" here.
    std::string paste = {};
    bool insert = true;
    bool use_tabs = false;
};

// An edit that would break a limit is refused whole: no part of it may stay behind, the cursor
// stays put, and the bell rings once. Ctrl-R over blanks and a line break shows why: if the join
// cannot be done, the blanks must not be gone either.
TEST(edit_typing, refusals_at_the_limits_ring_the_bell_and_change_nothing) {
    const std::string full(size_t(max_line_length), 'a');
    // The joining cases need two of these, 10000 bytes, to be longer than max_line_length, while
    // one alone fits.
    const std::string half(5000, 'b');
    // Its eight blanks are what Enter and the smart Tab would put in front of the full line below.
    const std::string indented_top = "        top";
    // The paste cases sit close to the limit. Nine bytes into a line eight short of it give one
    // too many. In "x\r" plus twelve b, the first line would fit, but the last gets the twelve and
    // the tail of max_line_length - 11 characters, again one too many, so the x must not go in
    // either.
    const std::vector<refusal_case> cases = {
        {"typing into a full line", {full}, {0, 10}, {'x'}},
        {"typing past the end up to the limit", {"ab"}, {0, max_line_length}, {'x'}},
        {"overwriting past the end of a full line", {full}, {0, max_line_length}, {'x'}, "", false},
        {"fixed tab into a full line", {full}, {0, 3}, {key_tab}, "", true, true},
        {"smart tab into a full line", {indented_top, full}, {1, 0}, {key_tab}},
        {"enter whose indentation would not fit", {indented_top, full}, {1, 0}, {key_enter}},
        {"backspace joining two long lines", {half, half}, {1, 0}, {key_backspace}},
        {"ctrl-t joining two long lines", {half, half}, {0, 5000}, {key_ctrl_t}},
        {"ctrl-t joining from past the end", {half, half}, {0, 6000}, {key_ctrl_t}},
        {"ctrl-r joining two long lines", {half, half}, {1, 0}, {key_ctrl_r}},
        {"ctrl-r over blanks and the line break", {half, "  " + half}, {1, 2}, {key_ctrl_r}},
        {"a paste that makes a line too long", {full.substr(8)}, {0, 3}, {}, "abcdefghi"},
        {"a paste whose last line takes a long tail", {full.substr(1)}, {0, 10}, {}, "x\r" + std::string(12, 'b')},
        {"a paste in overwrite mode past the limit", {full}, {0, 8180}, {}, "abcdef", false},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const refusal_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(c.text, c.at);
            set_mode(view_insert, c.insert);
            // Auto-indent is not set here; the Enter case relies on it being on from the start of
            // the editor.
            set_mode(view_use_tabs, c.use_tabs);
            refresh();
            // The count runs on from case to case, so only the difference tells what this one
            // rang.
            const uint64_t before = bells();
            for (key_code k : c.keys) keys({k});
            if (!c.paste.empty()) bytes("\x1b[200~" + c.paste + "\x1b[201~");
            // Exactly one ring, for a paste of many characters too: it is refused as a unit, not
            // character by character.
            EXPECT_EQ(bells(), before + 1);
            // Compared inside EXPECT_TRUE so that a failure prints this short message and not
            // lines thousands of characters long.
            EXPECT_TRUE(text() == c.text) << "the text changed";
            EXPECT_EQ(cursor(), c.at);
            EXPECT_EQ(current_sheet()->modified, 0);
        }
    });
}

TEST(edit_typing, a_full_sheet_refuses_another_line) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({}, {0, 0});
        text_test::append_packed(cur_sheet, max_lines, "line");
        mark_at(cv()->cursor_mark)->row = 1000;
        mark_at(cv()->cursor_mark)->col = 2;
        refresh();
        const uint64_t before = bells();
        keys({key_enter});
        // The paste needs one more line for its "\r". Its "a" alone would fit, yet modified must
        // still be 0 below, so nothing of the paste goes in.
        bytes("\x1b[200~a\rb\x1b[201~");
        EXPECT_EQ(bells(), before + 2);
        EXPECT_EQ(current_sheet()->line_count, max_lines);
        EXPECT_EQ(cursor(), (pos{1000, 2}));
        EXPECT_EQ(current_sheet()->modified, 0);
        // What stays within the limits still works.
        keys({'x', key_ctrl_y, key_enter});
        // Ctrl-Y frees one line and Enter uses it up again, so the count is back at the limit
        // without a bell.
        EXPECT_EQ(current_sheet()->line_count, max_lines);
        EXPECT_EQ(bells(), before + 2);
    });
}

// ---- Pasting ----

TEST(edit_typing, a_paste_keeps_its_own_indentation_tabs_and_control_bytes) {
    // Only the first pasted line lands after the four blanks already there. Were the pasted
    // returns treated as Enter, auto-indent would push "        y();" four columns further right.
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"int f() {", "    ", "}"}, {1, 4});
        refresh();
        // Without auto-indent on, the test would pass and prove nothing.
        ASSERT_TRUE(cv()->flags & view_auto_indent);
        // The lone escape byte must not be taken for the start of the end marker, and 0x19, the
        // control code of Ctrl-Y, must go in as text and not delete a line.
        bytes(
            "\x1b[200~"
            "if (x) {\r"
            "        y();\r"
            "\tz(\x1b);\x19\r"
            "    }"
            "\x1b[201~");
        EXPECT_EQ(text(), (lines{"int f() {", "    if (x) {", "        y();", "\tz(\x1b);\x19", "    }", "}"}));
        EXPECT_EQ(cursor(), (pos{4, 5}));
        EXPECT_FALSE(paste_active());
        // Keys after the end marker are commands again.
        keys({key_ctrl_y});
        EXPECT_EQ(text(), (lines{"int f() {", "    if (x) {", "        y();", "\tz(\x1b);\x19", "}"}));
    });
}

// A full key store drops keys, the end marker among them: the paste then
// ends at the first key no paste holds, which does its usual work.
TEST(edit_typing, a_paste_that_lost_its_end_marker_ends_at_the_next_key) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"", "x"});
        // Down is the key that ends the paste, and it still moves: the cursor goes from column 2
        // of "ab" to column 2 of the line below, beyond its "x".
        keys({key_paste_begin, 'a', 'b', key_down});
        EXPECT_FALSE(paste_active());
        EXPECT_EQ(text(), (lines{"ab", "x"}));
        EXPECT_EQ(cursor(), (pos{1, 2}));
        // A second begin marker inside a paste does not end it or upset the end marker. Ctrl-Y
        // then deletes the line, which it could not do if the paste were still open.
        keys({key_paste_begin, 'c', key_paste_begin, 'd', key_paste_end, key_ctrl_y});
        EXPECT_EQ(text(), (lines{"ab"}));
        EXPECT_FALSE(paste_active());
    });
}

TEST(edit_typing, a_paste_in_overwrite_mode_overwrites_and_splits) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"abcdef"}, {0, 1});
        keys({key_ins});
        bytes("\x1b[200~XY\x1b[201~");
        EXPECT_EQ(text(), (lines{"aXYdef"}));
        EXPECT_EQ(cursor(), (pos{0, 3}));
        // The overwrite mode switched on above stays on for the new text. X replaces b, the return
        // splits before c, and Y then replaces c, leaving "Ydef"; in insert mode it would be
        // "Ycdef".
        set_sheet_text({"abcdef"}, {0, 1});
        bytes("\x1b[200~X\rY\x1b[201~");
        EXPECT_EQ(text(), (lines{"aX", "Ydef"}));
        EXPECT_EQ(cursor(), (pos{1, 1}));
    });
}

}  // namespace
