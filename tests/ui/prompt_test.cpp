// The line editor and the prompts: what each key does to the text, what
// the field shows as the text scrolls, quoting and pasting, the number
// prompts' ranges, and the help subject while a prompt is open.

#include "ui/prompt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "keyboard/macro.h"
#include "platform/keys.h"
#include "screen/bwind.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "ui/help_context.h"
#include "ui/line_input.h"

namespace {

// What one scripted prompt leaves behind. result starts at -1, which differs from both the 1 that
// Enter gives and the 0 that Esc gives, so a result that was not stored shows up in a test.
// screens[i] is the picture after i keys have been handled, so screens[0] is the prompt as it
// opened.
struct prompt_run {
    int16_t result = -1;
    std::string text;
    std::vector<std::string> screens;  // one before each key
};

// prompt_line on a copy of start in a buffer of max_length + 1 bytes.
prompt_run run_prompt(const std::string& start, int16_t max_length, int16_t options, const std::vector<key_code>& keys,
                      const char* label = "Name:") {
    // Filling with 'Z' instead of zeros means that text ends properly only if the editor keeps the
    // terminator in place; a lost one would bring Z's into the result. start must fit in
    // max_length characters, since the copy below is not bounded.
    std::vector<char> buffer(size_t(max_length) + 1, 'Z');
    std::memcpy(buffer.data(), start.c_str(), start.size() + 1);
    prompt_run run;
    run.screens = run_modal([&] { run.result = prompt_line(label, buffer.data(), max_length, options, false); }, keys);
    run.text = buffer.data();
    return run;
}

// The prompt box sits at column 1, row 1: its field is row 3 from column 2.
std::string field_of(const std::string& screen, int width) { return lines_of(screen).at(3).substr(2, width); }

// The body runs after a fresh screen setup for each call, so table-driven tests call this once per
// case. Because the body is its own function returning void, a failed ASSERT inside it leaves only
// that body.
void in_child(const std::function<void()>& body) {
    EXPECT_CHILD_PASSES([&] {
        screen_with_status_and_keys();
        body();
    });
}

TEST(line_editor, keys_change_the_text_as_they_should) {
    const int16_t names = edit_replace;                   // the file-name prompts: no capitals
    const int16_t capitals = edit_capitals | edit_replace;  // a prompt that folds letters
    // Each case is run on its own. Without edit_replace the cursor starts after the text, which is
    // why typing "cd" at "ab" gives "abcd" although overwriting is the mode.
    const struct {
        const char* what;
        std::string start;
        // The two cases with 5 here pin down the full field. Inserting x at the start of "abcde"
        // pushes out the e, giving "xabcd". Overwriting from the end puts x and then y on the last
        // character, so the text goes "abcdx", then "abcdy", and never grows.
        int16_t max_length;
        int16_t options;
        // Order matters in these lists. In the paste without an end marker, Home both ends the
        // paste and moves the cursor to 0, so c overwrites a and "ab" becomes "cb".
        std::vector<key_code> keys;  // then Enter
        std::string text;
    } cases[] = {
        {"the first key replaces the text", "*.TXT", 79, capitals, {'a'}, "A"},
        {"file names keep their case", "*.TXT", 79, names, {'a'}, "a"},
        {"a key that types nothing ends replacing: overwrite is the default", "*.TXT", 79, capitals, {key_left, 'a'},
         "*.TXA"},
        {"the same without capitals", "*.TXT", 79, names, {key_left, 'a'}, "*.TXa"},
        {"Right only ends replacing", "abc", 79, names, {key_right, 'x'}, "abcx"},
        {"typing after the text", "ab", 79, 0, {'c', 'd'}, "abcd"},
        {"a gap beyond the text fills with blanks", "ab", 79, 0, {key_right, key_right, 'c'}, "ab  c"},
        {"insert at the maximum length drops the last character", "abcde", 5, edit_insert, {key_home, 'x'},
         "xabcd"},
        {"overwrite at the maximum length keeps the length", "abcde", 5, 0, {'x', 'y'}, "abcdy"},
        {"Ins switches to inserting", "abc", 79, 0, {key_home, key_ins, 'x'}, "xabc"},
        {"Ins switches back to overwriting", "abc", 79, edit_insert, {key_home, key_ins, 'x'}, "xbc"},
        {"Del after the last character changes nothing", "abc", 79, 0, {key_del}, "abc"},
        {"Backspace there deletes the last character", "abc", 79, 0, {key_backspace}, "ab"},
        {"Backspace at 0 does nothing", "abc", 79, 0, {key_home, key_backspace}, "abc"},
        {"Del under the cursor", "abc", 79, 0, {key_home, key_right, key_del}, "ac"},
        {"End goes after the text", "abc", 79, 0, {key_home, key_end, 'd'}, "abcd"},
        {"F2 clears the field", "abc", 79, 0, {key_f2, 'x'}, "x"},
        {"Ctrl-P puts Esc instead of ending", "ab", 79, 0, {key_ctrl_p, key_esc}, "ab\x1b"},
        {"Ctrl-P puts Enter", "ab", 79, 0, {key_ctrl_p, key_enter}, "ab\r"},
        {"Ctrl-P puts an extended key as Esc and its scan code", "", 79, 0, {key_ctrl_p, key_f2}, "\x1b\x3c"},
        {"Ctrl-P is not folded", "", 79, capitals, {key_ctrl_p, 'q'}, "q"},
        {"control keys and extended keys type nothing", "a", 79, 0, {key_ctrl_a, key_tab, key_f9, key_alt_a}, "a"},
        {"numbers: only digits and signs", "", 6, edit_numeric,
         keys_of("1a-+ 2") + std::vector<key_code>{key_ctrl_p, 'b'}, "1-+2"},
        {"a paste is characters: its line ends dropped, Esc kept", "x", 79, 0,
         {key_paste_begin, 'a', key_enter, 'b', key_esc, key_tab, key_paste_end}, "xab\x1b\t"},
        {"a paste replaces as typing does", "*.*", 79, names, {key_paste_begin, 'n', '.', 'c', key_paste_end}, "n.c"},
        {"a numeric paste keeps digits", "", 11, edit_numeric, {key_paste_begin, '4', 'x', '2', key_paste_end}, "42"},
        {"a paste without its end marker ends at the next key", "", 79, 0,
         {key_paste_begin, 'a', 'b', key_home, 'c'}, "cb"},
    };
    // The trace names the failing case, as all cases share the same expectations.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in_child([&] {
            prompt_run r = run_prompt(c.start, c.max_length, c.options, c.keys + std::vector<key_code>{key_enter});
            EXPECT_EQ(r.result, 1);
            EXPECT_EQ(r.text, c.text);
            // One screen per key, plus one for the added Enter. A key that ended the prompt too
            // early would leave fewer: with Ctrl-P, Esc, Enter there must be 3 screens, and an Esc
            // taken as a command would give 2.
            EXPECT_EQ(r.screens.size(), c.keys.size() + 1) << "every key was read";
        });
    }
}

// Esc is told apart by the result 0 alone: the caller's buffer already holds the edited text, so a
// caller that wants the old text must keep its own copy.
TEST(line_editor, esc_ends_with_what_was_typed) {
    in_child([] {
        prompt_run r = run_prompt("abc", 79, 0, {'d', key_esc});
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.text, "abcd");
    });
}

TEST(line_editor, the_replace_mark_shows_until_the_first_key) {
    in_child([] {
        prompt_run r = run_prompt("*.*", 79, edit_replace, {key_left, key_enter}, "Load:");
        ASSERT_EQ(r.screens.size(), 2u);
        // The mark takes the cell just after the text and is not part of it. Left removes it and
        // leaves the three characters as they were.
        EXPECT_EQ(field_of(r.screens[0], 5), "*.*\xae ");
        EXPECT_EQ(field_of(r.screens[1], 5), "*.*  ");
        // Column 1 is the box's left border, so the label begins in column 2, directly above the
        // field.
        EXPECT_EQ(lines_of(r.screens[0]).at(2).substr(1, 7), "\xb3Load: ");
    });
}

// A 79-character text in the 28 cells of a file-name prompt: the cursor's
// cell is always in view.
TEST(line_editor, a_long_text_scrolls_to_keep_the_cursor_in_view) {
    std::string text;
    // The characters run from '!' to 'o' without a repeat, so a view that is off by even one cell
    // cannot match by chance.
    for (int i = 0; i < 79; ++i) text += char('!' + i);
    std::vector<key_code> keys{key_home};
    // After Home the cursor is at 0, so 27 presses reach the last of the 28 cells and the 28th
    // forces the first scroll.
    for (int i = 0; i < 28; ++i) keys.push_back(key_right);
    keys.push_back(key_end);
    keys.push_back(key_backspace);
    keys.push_back(key_enter);
    in_child([&] {
        prompt_run r = run_prompt(text, 255, 0, keys);
        ASSERT_EQ(r.screens.size(), keys.size());
        // The cursor sits at position 79, one past the text, and needs a cell of its own. The view
        // therefore starts at 79 + 1 - 28 = 52 and shows 27 characters and a blank.
        EXPECT_EQ(field_of(r.screens[0], 28), text.substr(52) + " ") << "the end, and the cursor after it";
        EXPECT_EQ(field_of(r.screens[1], 28), text.substr(0, 28)) << "Home shows the start";
        EXPECT_EQ(field_of(r.screens[28], 28), text.substr(0, 28)) << "cursor in the last cell";
        EXPECT_EQ(field_of(r.screens[29], 28), text.substr(1, 28)) << "one more scrolls by one";
        EXPECT_EQ(field_of(r.screens[30], 28), text.substr(52) + " ") << "End";
        // The view does not slide back when the text shrinks: it still starts at 52, now with 26
        // characters left and the cursor in the first of two blanks.
        EXPECT_EQ(field_of(r.screens[31], 28), text.substr(52, 26) + "  ") << "Backspace";
        EXPECT_EQ(r.text, text.substr(0, 78));
    });
}

// Text narrower than the field stays where its justification puts it
// while it grows and shrinks, with the cursor's cell in view.
TEST(line_editor, justified_text_keeps_its_place) {
    // Only the first and third keys add text; Home moves the cursor without moving the text, so
    // two neighbouring pictures are equal. After x is inserted the cursor is on a, and the two
    // Dels remove a and b.
    const std::vector<key_code> keys{'c', key_home, 'x', key_del, key_del, key_enter};
    const struct {
        const char* what;
        int16_t options;
        // Right-justified text keeps one cell free at the end for the cursor: "ab" has 10 - 1 - 2
        // = 7 blanks before it. Centred text has half the spare cells before it, rounded down: 4
        // for "ab", 3 for "abc" and still 3 for "xabc".
        std::vector<std::string> fields;  // before each key
        std::string text;
    } cases[] = {
        {"right", edit_right,
         {"       ab ", "      abc ", "      abc ", "     xabc ", "      xbc ", "       xc "}, "xc"},
        {"centre", edit_centre,
         {"    ab    ", "   abc    ", "   abc    ", "   xabc   ", "   xbc    ", "    xc    "}, "xc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in_child([&] {
            std::vector<char> buffer(11, 0);
            std::strcpy(buffer.data(), "ab");
            std::vector<std::string> screens = run_modal(
                [&] {
                    // The window is 12 wide with its corner at row 5, column 10, so inside the
                    // border there are 10 cells starting at row 6, column 11, which is where the
                    // pictures are read below.
                    mem_handle w = open_window(3, 12, 5, 10);
                    raise_window(w);
                    edit_line(w, 1, 1, 10, buffer.data(), 10, settings.colour_table[colours_dialog],
                              int16_t(c.options | edit_draw | edit_insert));
                    close_window(w);
                },
                keys);
            // This has to stop the case on a mismatch, because the loop below indexes the expected
            // fields by screen number.
            ASSERT_EQ(screens.size(), keys.size());
            for (size_t i = 0; i < screens.size(); ++i)
                EXPECT_EQ(lines_of(screens[i]).at(6).substr(11, 10), c.fields[i]) << "before key " << i;
            EXPECT_STREQ(buffer.data(), c.text.c_str());
        });
    }
}

TEST(number_prompts, ask_again_until_the_number_is_in_range) {
    const struct {
        const char* what;
        std::vector<key_code> keys;
        int16_t result;
        int16_t value;
        // An index into the screens, with 0 meaning that nothing is checked. The four keys of
        // "300" and Enter are handled before screen 4, so that is the first picture after the
        // refusal.
        size_t prompts_with_300;  // screens at which the field still shows 300
    } cases[] = {
        {"300 is refused, Esc leaves the value", keys_of("300\r") + std::vector<key_code>{key_esc}, 0, 8, 4},
        {"a value in range is taken after a refusal", keys_of("300\r4\r"), 1, 4, 4},
        {"the edge of the range", keys_of("255\r"), 1, 255, 0},
        {"-1 is below the range", keys_of("-1\r0\r"), 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        in_child([&] {
            // A start value of 8 lies in the range and differs from the values typed, so the Esc
            // case can show that a refused 300 was not stored.
            int16_t value = 8;
            boxed b = answering(c.keys, [&] { return ask(prompt_tab_size, &value); });
            EXPECT_EQ(b.result, c.result);
            EXPECT_EQ(value, c.value);
            // Equal counts show that a refusal uses up no key of its own: the key after Enter
            // already goes to the prompt asked again.
            ASSERT_EQ(b.screens.size(), c.keys.size());
            EXPECT_EQ(lines_of(b.screens[0]).at(2).substr(2, 9), "Tab size:");
            EXPECT_EQ(field_of(b.screens[0], 9), "8\xae       ") << "the value, to be replaced";
            if (c.prompts_with_300) {
                // The refused text comes back with the replace mark, which is why a following 4
                // gives 4 and not 3004.
                EXPECT_EQ(field_of(b.screens[c.prompts_with_300], 4), "300\xae");
            }
        });
    }
}

TEST(number_prompts, a_long_value_keeps_its_range) {
    in_child([] {
        // The start value is itself past the limit of 40. It is still shown as it is; the range is
        // applied when Enter is pressed. F2 then empties the field for the first refusal, and the
        // final 40 shows that the limit itself is accepted.
        int32_t value = 1000;
        // Nothing, a lone sign and 0 are all 0; 41 is past 40 lines.
        boxed b = answering({key_f2, key_enter, '-', key_enter, '0', key_enter, '4', '1', key_enter, '4', '0',
                             key_enter},
                            [&] { return ask(prompt_goto_line, &value, 40); });
        EXPECT_EQ(b.result, 1);
        EXPECT_EQ(value, 40);
        EXPECT_EQ(field_of(b.screens[0], 11), "1000\xae      ");
    });
}

// F1 inside the prompt (the hook sees it) finds the prompts' help subject
// when help is wanted, and the caller's otherwise; afterwards the caller's.
const help_context* seen_at_f1 = nullptr;
// Keeps the pointer, not a copy, so the test can compare identity as well as contents. Other keys
// return 1, and the Enter that follows F1 still ends the prompt.
int16_t note_help(key_code k) {
    if (k != key_f1) return 1;
    seen_at_f1 = cur_help_context;
    return 0;
}

TEST(prompts, set_their_help_subject_while_open) {
    in_child([] {
        // Static because the current help context is held as a pointer to this very object, as the
        // identity checks below show.
        static const help_context editing{1, 1, -1, -1};
        set_help_context(&editing);
        key_hook = note_help;
        char text[80] = "x";
        run_modal([&] { prompt_line("Printer file:", text, 79, 0, true); }, {key_f1, key_enter});
        ASSERT_NE(seen_at_f1, nullptr);
        // These fields are read after the prompt has closed, so the subject a prompt sets must
        // outlive the call.
        EXPECT_EQ(seen_at_f1->group, 13);
        EXPECT_EQ(seen_at_f1->topic, 1);
        EXPECT_EQ(seen_at_f1->x, 1);
        // The box takes rows 1 to 4: border, label, field, border. Row 5 is the first one free.
        EXPECT_EQ(seen_at_f1->y, 5) << "below the box";
        EXPECT_EQ(cur_help_context, &editing);
        run_modal([&] { prompt_line("Load:", text, 79, 0, false); }, {key_f1, key_enter});
        // The pointer still held the prompts' subject from the first run, so equality here also
        // proves that the hook saw F1 again.
        EXPECT_EQ(seen_at_f1, &editing);
        EXPECT_EQ(cur_help_context, &editing);
    });
}

TEST(prompts, boxes_fit_their_text_up_to_30_columns) {
    const struct {
        prompt_desc p;
        // Counts both borders: a box of 30 leaves the 28 field cells that the scrolling test
        // relies on.
        int width;  // of the box
    } cases[] = {
        {prompt_load, 30},
        {prompt_def_extension, 25},  // the label is wider than 3 characters need
        {prompt_find, 30},
        {prompt_printer_setup, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p.label);
        in_child([&] {
            std::vector<char> text(size_t(c.p.max_length) + 1, 0);
            // The text starts empty and Esc is the only key, so the single picture is the box as
            // it opened.
            std::vector<std::string> s = run_modal([&] { ask(c.p, text.data()); }, {key_esc});
            ASSERT_EQ(s.size(), 1u);
            const std::string top = lines_of(s[0]).at(1);
            EXPECT_EQ(top.substr(1, size_t(c.width)), "\xda" + std::string(size_t(c.width) - 2, '\xc4') + "\xbf");
            // The box starts at column 1, so its right corner is at column width and the next
            // column must be untouched.
            EXPECT_EQ(top[size_t(c.width) + 1], ' ');
        });
    }
}

}  // namespace
