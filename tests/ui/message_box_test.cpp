// Message boxes: what they show, where, and which keys answer them.

#include "ui/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/editor.h"
#include "support/modal.h"
#include "ui/message_table.h"

namespace {

// One scripted run of a box: it is opened offering the answers mask, fed keys in order, and must
// return result. Every key except the last has to be one that this mask does not accept, because
// the test counts one screen per key.
struct answer_case {
    const char* name;
    // Offered answers OR-ed together; result below holds a single one of them.
    int16_t answers;
    std::vector<key_code> keys;  // the last one answers
    int16_t result;
};

TEST(message_box, only_offered_answers_are_taken) {
    const answer_case cases[] = {
        {"cancel: Esc", answer_cancel, {'y', key_enter, ' ', key_esc}, answer_cancel},
        {"yes no cancel: y", answer_cancel | answer_yes | answer_no, {key_enter, 'x', 'y'}, answer_yes},
        {"yes no cancel: Y", answer_cancel | answer_yes | answer_no, {'Y'}, answer_yes},
        {"yes no cancel: n", answer_cancel | answer_yes | answer_no, {'n'}, answer_no},
        {"yes no cancel: N", answer_cancel | answer_yes | answer_no, {'N'}, answer_no},
        {"yes no cancel: Esc", answer_cancel | answer_yes | answer_no, {key_enter, key_esc}, answer_cancel},
        {"abort and cancel: Esc aborts", answer_abort | answer_cancel, {key_esc}, answer_abort},
        {"retry abort: Enter", answer_retry | answer_abort, {'y', key_enter}, answer_retry},
        {"continue: Space", answer_continue, {key_esc, key_enter, ' '}, answer_continue},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_and_keys();
            int16_t got = 0;
            std::vector<std::string> shown = run_modal([&] { got = show_message_plain(4, 1, c.answers); }, c.keys);
            EXPECT_EQ(shown.size(), c.keys.size()) << "every key before the answer is ignored";
            EXPECT_EQ(got, c.result);
        });
    }
}

TEST(message_box, shows_label_numbers_lines_and_answers_at_their_places) {
    EXPECT_CHILD_PASSES([] {
        screen_and_keys();
        std::vector<std::string> shown =
            run_modal([] { show_message(2, 100, answer_cancel | answer_yes | answer_no, "/home/u/a.c"); }, {'n'});
        // A fatal assertion, because shown[0] is read next and would be out of range on an empty
        // vector.
        ASSERT_EQ(shown.size(), 1u);
        const std::string& s = shown[0];
        // The box is 60 columns wide: two corners around 58 border characters, which leaves 58
        // columns for text.
        EXPECT_EQ(box_row(s, 0), "\xc9" + std::string(58, '\xcd') + "\xbb");
        EXPECT_EQ(box_row(s, 1).substr(0, 20), "\xba Warning: 2    100 ");
        EXPECT_EQ(box_row(s, 2).substr(0, 13), "\xba/home/u/a.c ");
        // The literal is split after \xba because F is a hex digit and would otherwise be read as
        // part of the escape.
        EXPECT_EQ(box_row(s, 3).substr(0, 27), "\xba" "File has unsaved changes. ");
        EXPECT_EQ(box_row(s, 4).substr(0, 12), "\xba" "Save file? ");
        EXPECT_EQ(box_row(s, 5).substr(0, 25), "\xba ESC-cancel Y-yes N-no  ");
        EXPECT_EQ(box_row(s, 6), "\xc8" + std::string(58, '\xcd') + "\xbc");
        // The rows above and below are the screen as it was.
        EXPECT_EQ(lines_of(s)[8], std::string(80, ' '));
    });
}

TEST(message_box, severity_follows_the_code_and_unknown_pairs_show_only_numbers) {
    // Probes both sides of each boundary: codes up to 99 are notices, 100 to 199 warnings, and 200
    // already an error.
    EXPECT_EQ(std::string(severity_label(1)), "Notice:");
    EXPECT_EQ(std::string(severity_label(99)), "Notice:");
    EXPECT_EQ(std::string(severity_label(100)), "Warning:");
    EXPECT_EQ(std::string(severity_label(199)), "Warning:");
    EXPECT_EQ(std::string(severity_label(200)), "Error:");
    // find_message returns a reference, so a failed lookup is recognised by group -1, and line1 is
    // then null and must not be read as text.
    const message_row& missing = find_message(7, 7);
    EXPECT_EQ(missing.group, -1);
    EXPECT_EQ(missing.line1, nullptr);
    EXPECT_STREQ(find_message(2, 101).line1, "File is too big, maximum is 256K lines ");
    EXPECT_STREQ(find_message(4, 202).line1, "Bad block command:  active sheet == scrap sheet");
    EXPECT_STREQ(find_message(3, 100).line2, "");

    EXPECT_CHILD_PASSES([] {
        screen_and_keys();
        // Shows the box itself coping with that null text: the numbers still appear and both
        // message rows stay blank between the borders.
        std::vector<std::string> shown = run_modal([] { show_message_plain(7, 7, answer_continue); }, {' '});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(box_row(shown[0], 1).substr(0, 20), "\xba Notice:  7    7   ");
        EXPECT_EQ(box_row(shown[0], 3), "\xba" + std::string(58, ' ') + "\xba");
        EXPECT_EQ(box_row(shown[0], 4), "\xba" + std::string(58, ' ') + "\xba");
    });
}

TEST(message_box, a_long_extra_text_shows_its_last_58_characters) {
    EXPECT_CHILD_PASSES([] {
        screen_and_keys();
        std::string extra;
        for (int i = 0; i < 70; ++i) extra += char('A' + i % 26);
        std::vector<std::string> shown = run_modal([&] { show_message(2, 200, answer_cancel, extra.c_str()); }, {key_esc});
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(box_row(shown[0], 2), "\xba" + extra.substr(12) + "\xba");
    });
}

TEST(message_box, critical_error_box_shows_the_systems_text_and_the_file) {
    EXPECT_CHILD_PASSES([] {
        screen_and_keys();
        int16_t got = 0;
        std::vector<std::string> shown =
            run_modal([&] { got = critical_error_box(2, 1, ENOSPC, answer_retry | answer_abort, "/tmp/x"); }, {key_enter});
        EXPECT_EQ(got, answer_retry);
        ASSERT_EQ(shown.size(), 1u);
        std::string row1 = box_row(shown[0], 1, 61), row2 = box_row(shown[0], 2, 61), row3 = box_row(shown[0], 3, 61);
        EXPECT_EQ(row1.substr(0, 30), "\xba ERROR:  Locus   2  Class: 1 ");
        EXPECT_EQ(row2.substr(0, 17), "\xba File:   /tmp/x ");
        EXPECT_EQ(row3.substr(0, 26), "\xba No space left on device ");
        EXPECT_EQ(box_row(shown[0], 5, 61).substr(0, 27), "\xba ESC-abort RETURN-retry   ");
    });
}

// A row of a box as it shows `width` columns wide: the full-width text
// (from the left frame on) cut or padded to the box, then the right frame.
std::string framed(const std::string& text, int width, char right = '\xba') {
    std::string row = text;
    row.resize(size_t(width - 1), ' ');
    return row + right;
}

// The box shown rows 9 to 15 from column left, `width` wide, and nothing
// else on those rows; rows holds the box's rows 1 to 5 as framed() makes them.
void expect_box(const std::string& screen, int cols, int width, const std::vector<std::string>& rows) {
    const int left = (cols - width) / 2;
    const std::vector<std::string> shown = lines_of(screen);
    ASSERT_EQ(shown.size(), 25u);
    const std::string top = "\xc9" + std::string(size_t(width - 2), '\xcd') + "\xbb";
    const std::string bottom = "\xc8" + std::string(size_t(width - 2), '\xcd') + "\xbc";
    for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE("box row " + std::to_string(r));
        const std::string& line = shown[size_t(9 + r)];
        ASSERT_EQ(line.size(), size_t(cols));
        EXPECT_EQ(line.substr(0, size_t(left)), std::string(size_t(left), ' '));
        EXPECT_EQ(line.substr(size_t(left + width)), std::string(size_t(cols - left - width), ' '));
        const std::string want = r == 0 ? top : r == 6 ? bottom : rows[size_t(r - 1)];
        EXPECT_EQ(line.substr(size_t(left), size_t(width)), want);
    }
}

// Boxes wider than the screen are cut to it, from column 0, text cut inside
// the frame; they used to start left of the screen and not show at all.
TEST(message_box, boxes_fit_narrow_screens_and_show_while_they_wait) {
    std::string extra;
    for (int i = 0; i < 70; ++i) extra += char('A' + i % 26);
    const std::string file = "/very/long/directory/name/for/the/critical/box/file-name.txt";
    for (int cols : {20, 40, 58, 59, 60, 80}) {
        SCOPED_TRACE(std::to_string(cols) + " columns");
        EXPECT_CHILD_PASSES([&] {
            screen_and_keys(25, int16_t(cols));
            const int width = std::min(cols, 60);
            int16_t got = 0;
            std::vector<std::string> shown = run_modal(
                [&] { got = show_message(2, 100, answer_cancel | answer_yes | answer_no, extra.c_str()); }, {'x', 'n'});
            ASSERT_EQ(shown.size(), 2u) << "the box waits for its answer";
            EXPECT_EQ(got, answer_no);
            expect_box(shown[0], cols, width,
                       {framed("\xba Warning: 2    100", width), "\xba" + extra.substr(extra.size() - size_t(width - 2)) + "\xba",
                        framed("\xba" "File has unsaved changes.", width), framed("\xba" "Save file?", width),
                        framed("\xba ESC-cancel Y-yes N-no", width)});
        });
        EXPECT_CHILD_PASSES([&] {
            screen_and_keys(25, int16_t(cols));
            const int width = std::min(cols, 61);
            std::vector<std::string> shown = run_modal(
                [&] { critical_error_box(2, 1, ENOSPC, answer_retry | answer_abort, file.c_str()); }, {0x0D});
            ASSERT_EQ(shown.size(), 1u);
            const std::string text = "No space left on device";
            const size_t first = std::min(text.size(), size_t(width - 3));
            const size_t name_room = std::min(58, width - 11);
            expect_box(shown[0], cols, width,
                       {framed("\xba ERROR:  Locus   2  Class: 1", width),
                        framed("\xba File:   " + file.substr(file.size() - name_room), width),
                        framed("\xba " + text.substr(0, first), width),
                        framed("\xba" + std::string(9, ' ') + text.substr(first), width),
                        framed("\xba ESC-abort RETURN-retry", width)});
        });
    }
}

}  // namespace
