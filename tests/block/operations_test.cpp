// Copy, Delete, Zap and Paste in each mode through the Block menu, Alt-P,
// Adjust with its prompt, Read and Write, the messages the commands give,
// and the refusals at the line and sheet limits.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "block/block.h"
#include "block/block_ops.h"
#include "block/block_test_util.h"
#include "support/scratch_dir.h"

namespace {

using namespace block_test;

// Each middle line repeats one letter seven times, so a result tells which line a piece came from
// and how many columns were taken.
const lines abc = {"top", "aaaaaaa", "bbbbbbb", "ccccccc", "end"};
// The middle line ends at column 2, where the blocks on this text begin, so it has nothing to
// give.
const lines columns_text = {"abcdefg", "ab", "abcdefg"};
const lines digits = {"12345", "67890", "abcd"};

// F7 opens the Block menu and the letter picks the command.
const std::vector<key_code> copy_keys = {key_f7, 'c'}, delete_keys = {key_f7, 'd'}, zap_keys = {key_f7, 'z'};

// One command on a marked block, with the text and scrap it must leave. Without paste_at the case
// ends there, and want_after_paste and want_cursor are not looked at.
struct op_case {
    const char* name;
    lines text;
    int32_t mode;
    pos b, e;
    std::vector<key_code> op;
    lines want;
    lines want_scrap;
    std::optional<pos> paste_at = std::nullopt;  // then Paste there
    lines want_after_paste = {};
    pos want_cursor = {0, 0};  // after the paste
    bool insert = true;
};

// The cases share one editor, so text, insert mode and scrap are set anew each time. After the
// command the block must be hidden, whether it was Copy, Delete or Zap. A paste must then leave
// the scrap as it was.
void run_op_cases(const std::vector<op_case>& cases) {
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const op_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(c.text);
            set_mode(view_insert, c.insert);
            // Emptied first, so that a Zap, which must not touch the scrap, is proved by an empty
            // want_scrap.
            text_test::set_text(current_scrap_sheet(), {});
            mark_block(c.mode, c.b, c.e);
            ASSERT_TRUE(block_defined());
            for (key_code k : c.op) keys({k});
            EXPECT_EQ(box_shown(), "");
            EXPECT_EQ(text(), c.want);
            EXPECT_EQ(scrap_text(), c.want_scrap);
            EXPECT_EQ(cv()->block_state, block_hidden);
            EXPECT_EQ(block_sign(), ' ');
            if (!c.paste_at) continue;
            put_cursor(*c.paste_at);
            keys({key_f7, 'p'});
            EXPECT_EQ(text(), c.want_after_paste);
            EXPECT_EQ(cursor(), c.want_cursor);
            EXPECT_EQ(scrap_text(), c.want_scrap) << "the scrap stays for the next paste";
        }
    });
}

// Delete from (1, 4) to (3, 3) joins "aaaa" and "cccc" and leaves three pieces in the scrap;
// pasting them at (1, 4) restores the text, with the cursor after the last piece. When the end is
// in column 0 the last piece is empty: it stands for the line break and must not be dropped. A
// paste at column 4 of "cd" first adds two blanks, giving "cd  b". An end past its line's text, as
// at (1, 7), takes just what is there.
TEST(block_operations, stream_copy_delete_zap_and_paste) {
    run_op_cases({
        {"Copy over three lines", abc, block_stream, {1, 4}, {3, 3}, copy_keys, abc, {"aaa", "bbbbbbb", "ccc"}},
        {"Delete joins what is left; pasting back restores", abc, block_stream, {1, 4}, {3, 3}, delete_keys,
         {"top", "aaaacccc", "end"}, {"aaa", "bbbbbbb", "ccc"}, pos{1, 4}, abc, {3, 3}},
        {"from column 0: the line before stays apart", abc, block_stream, {1, 0}, {3, 3}, delete_keys,
         {"top", "cccc", "end"}, {"aaaaaaa", "bbbbbbb", "ccc"}, pos{1, 0}, abc, {3, 3}},
        {"to column 0: the two ends join", abc, block_stream, {1, 4}, {3, 0}, delete_keys,
         {"top", "aaaaccccccc", "end"}, {"aaa", "bbbbbbb", ""}, pos{1, 4}, abc, {3, 0}},
        {"on one line", abc, block_stream, {1, 2}, {1, 5}, copy_keys, abc, {"aaa"}, pos{0, 1},
         {"taaaop", "aaaaaaa", "bbbbbbb", "ccccccc", "end"}, {0, 4}},
        {"Zap on one line leaves the scrap", abc, block_stream, {1, 2}, {1, 5}, zap_keys,
         {"top", "aaaa", "bbbbbbb", "ccccccc", "end"}, {}},
        {"Zap over lines", abc, block_stream, {0, 1}, {4, 1}, zap_keys, {"tnd"}, {}},
        {"one line pasted in overwrite mode is still inserted", abc, block_stream, {1, 2}, {1, 5}, copy_keys, abc,
         {"aaa"}, pos{4, 3}, {"top", "aaaaaaa", "bbbbbbb", "ccccccc", "endaaa"}, {4, 6}, false},
        {"a paste past the end of the line pads it", {"ab", "cd"}, block_stream, {0, 1}, {1, 1}, copy_keys,
         {"ab", "cd"}, {"b", "c"}, pos{1, 4}, {"ab", "cd  b", "c"}, {2, 1}},
        {"a block whose end lies past its line's end", {"ab", "cd"}, block_stream, {0, 1}, {1, 7}, delete_keys,
         {"a"}, {"b", "cd"}},
    });
}

// Lines mode takes whole lines from the begin's line up to, but not including, the end's line, and
// ignores both columns. A paste goes in before the cursor's line, and the cursor stays with its
// text: from (2, 1) it moves two lines down to (4, 1).
TEST(block_operations, lines_copy_delete_and_paste) {
    const lines fourteen = numbered(14);
    lines without = fourteen;
    // Removes rows 10 and 11; the range ends before row 12, just as the block does.
    without.erase(without.begin() + 10, without.begin() + 12);
    lines pasted = fourteen;
    pasted.insert(pasted.begin() + 2, {"10", "11"});
    run_op_cases({
        {"Copy of lines 10 to 12 takes 10 and 11", fourteen, block_lines, {10, 0}, {12, 0}, copy_keys, fourteen,
         {"10", "11"}, pos{2, 1}, pasted, {4, 1}},
        {"Delete, whatever the columns", fourteen, block_lines, {10, 1}, {12, 1}, delete_keys, without, {"10", "11"}},
        {"Delete then paste back", fourteen, block_lines, {10, 0}, {12, 0}, delete_keys, without, {"10", "11"},
         pos{10, 0}, fourteen, {12, 0}},
        {"every line but the last", {"a", "b"}, block_lines, {0, 0}, {1, 0}, delete_keys, {"b"}, {"a"}},
        {"Zap", {"a", "b", "c"}, block_lines, {0, 1}, {2, 0}, zap_keys, {"c"}, {}},
    });
}

// Each line gives its own piece of columns 2 to 4, and the short line gives an empty one, so the
// scrap keeps its three rows. A paste leaves the cursor where it was. In insert mode "23" before
// "12345" gives "2312345"; in overwrite mode it replaces two characters and gives "23345". Short
// lines are filled with blanks up to the paste column, and lines are added when the scrap reaches
// below the sheet: at (2, 10) "abcd" gets six blanks before "23", and a new line has ten before
// "78".
TEST(block_operations, columns_copy_zap_and_paste) {
    run_op_cases({
        {"Copy over a short line", columns_text, block_columns, {0, 2}, {2, 5}, copy_keys, columns_text,
         {"cde", "", "cde"}},
        {"Zap", columns_text, block_columns, {0, 2}, {2, 5}, zap_keys, {"abfg", "ab", "abfg"}, {}},
        {"Delete then paste back", columns_text, block_columns, {0, 2}, {2, 5}, delete_keys, {"abfg", "ab", "abfg"},
         {"cde", "", "cde"}, pos{0, 2}, columns_text, {0, 2}},
        {"paste in insert mode", digits, block_columns, {0, 1}, {1, 3}, copy_keys, digits, {"23", "78"}, pos{0, 0},
         {"2312345", "7867890", "abcd"}, {0, 0}},
        {"paste in overwrite mode", digits, block_columns, {0, 1}, {1, 3}, copy_keys, digits, {"23", "78"}, pos{0, 0},
         {"23345", "78890", "abcd"}, {0, 0}, false},
        {"past the end of a short line, and of the sheet", digits, block_columns, {0, 1}, {1, 3}, copy_keys, digits,
         {"23", "78"}, pos{2, 10}, {"12345", "67890", "abcd      23", "          78"}, {2, 10}},
        {"three lines from the last line add two", digits, block_columns, {0, 0}, {2, 2}, copy_keys, digits,
         {"12", "67", "ab"}, pos{2, 1}, {"12345", "67890", "a12bcd", " 67", " ab"}, {2, 1}},
        {"overwriting past the end", digits, block_columns, {0, 3}, {1, 5}, copy_keys, digits, {"45", "90"},
         pos{1, 7}, {"12345", "67890  45", "abcd   90"}, {1, 7}, false},
    });
}

TEST(block_operations, a_paste_leaves_the_block_shown_and_on_its_text) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(numbered(10));
        mark_block(block_lines, {1, 0}, {3, 0});
        // Copy hides the block but leaves the cursor at (3, 0), so F6 sets the end in the same
        // place again.
        keys({key_f7, 'c', key_f6});
        ASSERT_TRUE(block_defined()) << "F6 shows the copied block again";
        put_cursor({0, 0});
        keys({key_f7, 'p'});
        EXPECT_TRUE(block_defined());
        // The two pasted lines went in above the block, so its marks moved from rows 1 and 3 to
        // rows 3 and 5.
        EXPECT_EQ(block_begin_pos().line, 3);
        EXPECT_EQ(block_end_pos().line, 5);
        EXPECT_EQ(block_sign(), '\xf0');
    });
}

TEST(block_operations, alt_p_copies_the_shown_block_or_pastes_the_scrap) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(abc);
        // This block covers no line; copying it puts the scrap in Lines mode, which stays when the
        // scrap's text is replaced by "S". That is why the second Alt-P puts in a whole line.
        mark_block(block_lines, {4, 0}, {4, 3});
        keys({key_f7, 'c'});
        text_test::set_text(current_scrap_sheet(), {"S"});

        mark_block(block_stream, {1, 4}, {3, 3});
        put_cursor({0, 1});
        // The copy goes in at column 1 of "top": "t" gets "aaa" behind it, "ccc" goes in front of
        // "op", and the block's own lines stay below. The cursor ends after "ccc", at (2, 3).
        keys({key_alt_p});
        EXPECT_EQ(text(), (lines{"taaa", "bbbbbbb", "cccop", "aaaaaaa", "bbbbbbb", "ccccccc", "end"}));
        EXPECT_EQ(cursor(), (pos{2, 3}));
        EXPECT_EQ(scrap_text(), lines{"S"}) << "the user's scrap stays";
        EXPECT_EQ(scrap_stack->next, nullptr) << "the scrap of its own is gone";
        EXPECT_EQ(cv()->block_state, block_hidden);

        // The first Alt-P hid the block, so the same key now pastes the scrap.
        keys({key_alt_p});
        EXPECT_EQ(text(), (lines{"taaa", "bbbbbbb", "S", "cccop", "aaaaaaa", "bbbbbbb", "ccccccc", "end"}))
            << "no block shown: the scrap's lines go in before the cursor's";
    });
}

TEST(block_operations, adjust_asks_for_the_amount_and_remembers_it) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        const lines t = {"l0", "l1", "l2", "l3", "l4", "l5", "l6", "l7"};
        set_sheet_text(t);
        keys({key_f7, 'a'});
        // Row 2 is the prompt box's label row and row 3 its field.
        EXPECT_NE(screen_row(2).substr(2, 7), "Adjust:") << "no block: no prompt";
        EXPECT_EQ(text(), t);

        mark_block(block_lines, {3, 0}, {6, 0});
        keys({key_f7, 'a'});
        ASSERT_EQ(screen_row(2).substr(2, 7), "Adjust:") << screen_text();
        EXPECT_EQ(screen_row(3).substr(2, 2), "0\xae");
        // The field starts in replace mode, so the 4 takes the place of the 0.
        keys({'4', key_enter});
        EXPECT_EQ(text(), (lines{"l0", "l1", "l2", "    l3", "    l4", "    l5", "l6", "l7"}));
        EXPECT_TRUE(block_defined()) << "the block stays shown";
        EXPECT_EQ(adjust_amount, 4);

        keys({key_f7, 'a'});
        EXPECT_EQ(screen_row(3).substr(2, 2), "4\xae") << "from the last amount";
        keys({'-', '2', key_enter});
        EXPECT_EQ(text(), (lines{"l0", "l1", "l2", "  l3", "  l4", "  l5", "l6", "l7"}));
        // Three columns go from "  l3": the two blanks and the l, which leaves "3".
        keys({key_f7, 'a', '-', '3', key_enter});
        EXPECT_EQ(text(), (lines{"l0", "l1", "l2", "3", "4", "5", "l6", "l7"})) << "blanks or not";
        // The range ends at 256, so the prompt opens again with the text as typed. Esc then leaves
        // it, and the amount stays at -3.
        keys({key_f7, 'a', '2', '5', '7', key_enter});
        EXPECT_EQ(screen_row(2).substr(2, 7), "Adjust:") << "257 is refused";
        keys({key_esc});
        EXPECT_EQ(adjust_amount, -3);

        // Stream and Columns take e's line unless e is in column 0.
        mark_block(block_stream, {0, 1}, {1, 1});
        // The end is at (1, 1), not in column 0, so row 1 gets its blank along with row 0.
        keys({key_f7, 'a', '1', key_enter});
        EXPECT_EQ(text()[0], " l0");
        EXPECT_EQ(text()[1], " l1");
        mark_block(block_columns, {6, 0}, {7, 0});
        // Begin and end share column 0, so no block is shown and no prompt opens. The 1 and Enter
        // then go to the sheet as typing, at the cursor on row 7, so row 6 is the one that tells
        // whether an adjust took place.
        keys({key_f7, 'a', '1', key_enter});
        EXPECT_EQ(text()[6], "l6") << "a Columns block with e in column 0 is not shown";
    });
}

TEST(block_operations, read_puts_a_files_lines_in_and_write_writes_the_block_or_the_scrap) {
    scratch_dir d("tov-blocks");
    // The break after y makes a third, empty line when the file is read, and that line is pasted
    // with the others.
    d.put("in.txt", "x\r\ny\r\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        set_sheet_text({"one", "two", "three"});
        mark_block(block_lines, {0, 0}, {1, 0});
        keys({key_f7, 'c'});

        put_cursor({1, 1});
        keys({key_f7, 'r'});
        ASSERT_EQ(screen_row(2).substr(2, 5), "Load:") << screen_text();
        EXPECT_NE(screen_row(3).find("*.TXT"), std::string::npos);
        // The cast to uint8_t keeps a path byte above 127 from being sign-extended into another
        // key code.
        for (char ch : d.path("in.txt")) keys({key_code(uint8_t(ch))});
        keys({key_enter});
        EXPECT_EQ(text(), (lines{"one", "x", "y", "", "two", "three"}));
        // Three lines went in before row 1, so the cursor moved from (1, 1) to (4, 1).
        EXPECT_EQ(cursor(), (pos{4, 1}));
        EXPECT_EQ(std::string(block_file_name), d.path("in.txt"));
        EXPECT_EQ(scrap_text(), lines{"one"}) << "the user's scrap stays";
        EXPECT_EQ(scrap_stack->next, nullptr);
        EXPECT_EQ(std::string(current_sheet()->file_name), "") << "the sheet keeps its own name";

        keys({key_f7, 'r'});
        EXPECT_NE(screen_row(3).find("in.txt"), std::string::npos) << "what was typed last: " << screen_row(3);
        keys({key_esc});

        // Write with a block shown: the block, through a scrap of its own.
        mark_block(block_stream, {1, 0}, {4, 2});
        keys({key_f7, 'w'});
        ASSERT_EQ(screen_row(2).substr(2, 5), "Save:") << screen_text();
        for (char ch : d.path("out.txt")) keys({key_code(uint8_t(ch))});
        keys({key_enter});
        // Lines are joined by a single line feed with none after the last, so a block that ends
        // inside "two" writes a file that ends in "tw".
        EXPECT_EQ(d.get("out.txt"), "x\ny\n\ntw");
        EXPECT_EQ(cv()->block_state, block_hidden);
        EXPECT_EQ(scrap_text(), lines{"one"});

        // With none: the scrap.
        keys({key_f7, 'w'});
        // The field still holds the last name, and the first character typed replaces it.
        for (char ch : d.path("scrap.txt")) keys({key_code(uint8_t(ch))});
        keys({key_enter});
        EXPECT_EQ(d.get("scrap.txt"), "one");
        EXPECT_EQ(std::string(block_file_name), d.path("scrap.txt"));
    });
}

// Copy and Delete report a missing block, while Zap and Adjust do nothing and say nothing. Each
// case checks that text and scrap are untouched.
TEST(block_operations, failures_show_their_messages_and_change_nothing) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(abc);
        text_test::set_text(current_scrap_sheet(), {"S"});
        const struct {
            const char* name;
            std::vector<key_code> keys;
            // An empty string means that no message box may appear.
            const char* box;
        } cases[] = {
            {"Copy with no block", {key_f7, 'c'}, "4/1 ESC-cancel"},
            {"Delete with no block", {key_f7, 'd'}, "4/1 ESC-cancel"},
            {"Zap with no block", {key_f7, 'z'}, ""},
            {"Adjust with no block", {key_f7, 'a'}, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            for (key_code k : c.keys) keys({k});
            EXPECT_EQ(box_shown(), c.box);
            // A box that is up has to be closed with Esc, or it would take the keys of the next
            // case.
            if (*c.box) {
                EXPECT_NE(screen_text().find("No block defined."), std::string::npos);
                keys({key_esc});
            }
            EXPECT_EQ(box_shown(), "");
            EXPECT_EQ(text(), abc);
            EXPECT_EQ(scrap_text(), lines{"S"});
        }

        // Without any scrap.
        pop_scrap();
        // With the stack empty, Paste, Alt-P and Write give the same message, (4, 201).
        keys({key_f7, 'p'});
        EXPECT_EQ(box_shown(), "4/201 ESC-abort");
        keys({key_esc});
        keys({key_alt_p});
        EXPECT_EQ(box_shown(), "4/201 ESC-abort");
        keys({key_esc});
        EXPECT_EQ(text(), abc);
        // Write asks for its file name before it finds that there is no scrap, so the keys include
        // a name and Enter.
        keys({key_f7, 'w', 'n', key_enter});
        EXPECT_EQ(box_shown(), "4/201 ESC-abort");
        EXPECT_NE(screen_text().find("No current scrap buffer"), std::string::npos);
        keys({key_esc});
        // After these failures the editor must still end normally, with exit status 0.
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

// Each command that would make a line longer than a record holds, or the
// sheet longer than max_lines, rings the bell and changes nothing.
TEST(block_operations, refusals_at_the_limits_change_nothing) {
    // Two characters short of the limit, so a line can take two more but not three.
    const std::string long_line(max_line_length - 2, 'L');
    // Each line fits by itself. Deleting from (0, 5000) to (1, 100) would join 5000 characters to
    // the remaining 5900, and 10900 are too many for one line.
    const std::string half(6000, 'h');
    // The scrap's mode is given apart from the block's, because a paste goes by the mode stored
    // with the scrap: 0 stream, 1 lines, 2 columns.
    struct limit_case {
        const char* name;
        lines text;
        lines scrap;
        uint32_t scrap_mode;
        int32_t mode;  // the block's; -1: none marked
        pos b, e;
        pos at;
        std::vector<key_code> keys;
        bool insert = true;
    };
    // Several cases have a first line that would fit and a later one that would not, so a command
    // has to check its lines before it changes one. In the Columns overwrite case, x at two
    // columns before the limit still fits, but abc on the next line passes it by one. Adjust by 4
    // could move "a" but not the long line after it.
    const std::vector<limit_case> cases = {
        {"Stream paste on one line", {long_line}, {"abc"}, 0, -1, {}, {}, {0, 0}, {key_f7, 'p'}},
        {"Stream paste over lines, its first part", {long_line}, {"abc", "d"}, 0, -1, {}, {}, {0, 5}, {key_f7, 'p'}},
        {"Stream paste over lines, its last part", {long_line}, {"", "abcdef"}, 0, -1, {}, {}, {0, 2}, {key_f7, 'p'}},
        {"Columns paste, its second line", {"ab", long_line}, {"x", "abc"}, 2, -1, {}, {}, {0, 0}, {key_f7, 'p'}},
        {"Columns paste in overwrite mode", {"ab", "cd"}, {"x", "abc"}, 2, -1, {}, {}, {0, max_line_length - 2},
         {key_f7, 'p'}, false},
        {"Delete of a Stream block whose ends would pass a line", {half, half}, {"S"}, 1, block_stream, {0, 5000},
         {1, 100}, {0, 0}, {key_f7, 'd'}},
        {"Zap of the same", {half, half}, {"S"}, 1, block_stream, {0, 5000}, {1, 100}, {0, 0}, {key_f7, 'z'}},
        {"Adjust", {"a", long_line, "b"}, {"S"}, 1, block_lines, {0, 0}, {3, 0}, {0, 0},
         {key_f7, 'a', '4', key_enter}},
        {"Alt-P of a Stream block", {long_line}, {"S"}, 1, block_stream, {0, 0}, {0, 5}, {0, 0}, {key_alt_p}},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const limit_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(c.text);
            set_mode(view_insert, c.insert);
            cv()->block_state = block_no_marks;
            if (c.mode >= 0) mark_block(c.mode, c.b, c.e);
            // Filled after the block is marked; the mode is set separately, as set_text changes
            // just the text.
            text_test::set_text(current_scrap_sheet(), c.scrap);
            scrap_stack->mode = c.scrap_mode;
            // Comes last, because mark_block leaves the cursor at the block's end.
            put_cursor(c.at);
            const uint64_t rung = bells();
            for (key_code k : c.keys) keys({k});
            // Exactly one ring: a refusal must neither be silent nor sound once for each line.
            EXPECT_EQ(bells(), rung + 1);
            EXPECT_EQ(box_shown(), "");
            EXPECT_EQ(text(), c.text);
            EXPECT_EQ(current_sheet()->modified, 0);
            EXPECT_EQ(scrap_text(), c.scrap);
            EXPECT_EQ(cursor(), c.at);
            // Alt-P works through a scrap of its own, which has to be gone after a refusal as
            // well.
            EXPECT_EQ(scrap_stack->next, nullptr);
            // A refused Delete, Zap or Adjust leaves its block shown. Alt-P is left out, and its
            // block's state is not tested here.
            if (c.mode >= 0 && c.keys[0] != key_alt_p) {
                EXPECT_TRUE(block_defined());
            }
        }
    });
}

TEST(block_operations, pastes_that_would_pass_the_sheets_last_line_are_refused) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // One line short of the limit, so there is room for one more line and not for two.
        lines full(max_lines - 1, "z");
        full[0] = "first";
        set_sheet_text(full);
        // Each paste would add two lines. Lines mode adds both of its lines. A stream of three
        // pieces splits one line and adds two. Columns starts on the last row, max_lines - 2, and
        // needs two new rows below it.
        const struct {
            const char* name;
            lines scrap;
            uint32_t mode;
            pos at;
        } cases[] = {
            {"Lines", {"a", "b"}, 1, {5, 0}},
            {"Stream over three lines", {"a", "b", "c"}, 0, {5, 0}},
            {"Columns past the end", {"a", "b", "c"}, 2, {int32_t(max_lines) - 2, 0}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            text_test::set_text(current_scrap_sheet(), c.scrap);
            scrap_stack->mode = c.mode;
            put_cursor(c.at);
            const uint64_t rung = bells();
            keys({key_f7, 'p'});
            EXPECT_EQ(bells(), rung + 1);
            EXPECT_EQ(current_sheet()->line_count, max_lines - 1);
            EXPECT_EQ(current_sheet()->modified, 0);
            EXPECT_EQ(cursor(), c.at);
        }
        // What fits goes in.
        text_test::set_text(current_scrap_sheet(), {"a"});
        // A single line in Lines mode fills the sheet to exactly max_lines, which shows that the
        // limit itself is allowed.
        scrap_stack->mode = 1;
        put_cursor({0, 0});
        keys({key_f7, 'p'});
        EXPECT_EQ(current_sheet()->line_count, max_lines);
        EXPECT_EQ(text_test::text_of(cur_sheet)[0], "a");
    });
}

}  // namespace
