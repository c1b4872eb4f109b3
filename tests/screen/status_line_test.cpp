// The status line's fields: where each shows what, and which write only
// when their value changed.

#include "screen/status_line.h"
#include "text/view_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "keyboard/key_store.h"
#include "platform/video.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/term_model.h"
#include "text/sheet.h"

namespace {

// The flush comes first because screen_row reads what the terminal shows, and writes to the status
// line sit in the lvb until then. Row 24 is the last of 25, counted from 0.
std::string status_text() {
    video_flush();
    return screen_row(24);
}

// Returns a reference so that a test can save, overwrite and restore a cell. Cells lie row by row:
// on an 80-column screen (63, 24) is index 24 * 80 + 63 = 1983.
cell& lvb_at(int x, int y) { return screen.lvb[y * screen.cols + x]; }

// A cell no field writes, put straight into the lvb: a field that draws
// again covers it.
constexpr cell planted = '#' | 0x4E << 8;

// The blanks fix the layout that the other tests count on: 62 of them put R at column 62 and C at
// column 70, so the values start at 63 and 71.
TEST(status_line, opens_blank_with_the_row_and_column_labels_in_the_status_colour) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        std::string row = status_text();
        EXPECT_EQ(row, std::string(62, ' ') + "R       C" + std::string(9, ' '));
        term_model m = terminal_snapshot();
        // A cell holds the character in its low byte and the colour in its high byte. The cast
        // through uint8_t keeps a character above 0x7F from spreading its sign into the colour.
        for (int x = 0; x < 80; ++x) EXPECT_TRUE(model_shows(m, x, 24, uint16_t(uint8_t(row[x]) | 0x4E << 8))) << x;
    });
}

TEST(status_line, fields_show_their_values_at_their_columns) {
    struct field_case {
        const char* name;
        void (*set)();
        int col;
        // Its length also sets how many cells are compared, so trailing blanks here are checked
        // too.
        std::string shows;
    };
    // Rows and columns are passed from 0 and shown from 1, so 123455 gives 123456. Cases that
    // expect a blank first turn the field on, since the line opens blank and would match without
    // any clearing.
    const field_case cases[] = {
        {"recording", [] { status_recording(1); }, 0, "R"},
        {"not recording", [] { status_recording(1); status_recording(0); }, 0, " "},
        {"stream block", [] { status_block_mode(0); }, 2, "\xb1"},
        {"lines block", [] { status_block_mode(1); }, 2, "\xf0"},
        {"columns block", [] { status_block_mode(2); }, 2, "\xfe"},
        {"no block", [] { status_block_mode(1); status_block_mode(-1); }, 2, " "},
        {"auto-indent", [] { status_indent(1); }, 3, "\x14"},
        {"changed", [] { status_changed(1); }, 4, "\xeb"},
        {"row 0", [] { status_row(0); }, 63, "1      "},
        {"row of six digits", [] { status_row(123455); }, 63, "123456 "},
        {"row of seven digits", [] { status_row(9999998); }, 63, "9999999"},
        {"column", [] { status_col(41); }, 71, "42   "},
        {"insert", [] { status_insert(1); }, 78, "I"},
        {"overwrite", [] { status_insert(0); }, 78, "O"},
        {"numlock off", [] { numlock_state = 0x20; status_numlock(); numlock_state = 0; status_numlock(); }, 77, " "},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            c.set();
            EXPECT_EQ(status_text().substr(c.col, c.shows.size()), c.shows);
        });
    }
}

TEST(status_line, file_names_show_their_last_35_characters) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        new_current_sheet();
        std::string long_name = "/" + std::string(49, 'a');
        // The odd last letter makes the end of the name visible. The name has 50 characters, so
        // its last 35 start at 15.
        long_name.back() = 'z';
        std::strcpy(current_sheet()->file_name, long_name.c_str());
        status_file_name();
        EXPECT_EQ(status_text().substr(6, 35), long_name.substr(15));
        std::strcpy(current_sheet()->file_name, "/tmp/x.c");
        status_file_name();
        // Reads one column more on each side of the 35-cell field. The 8-character name needs 27
        // blanks after it to wipe out the longer name shown before.
        EXPECT_EQ(status_text().substr(5, 37), " /tmp/x.c" + std::string(27, ' ') + " ");
    });
}

TEST(status_line, unchanged_row_and_column_write_nothing) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        status_row(4);
        status_col(9);
        video_flush();
        uint64_t bytes = video_get_stats().bytes;
        // The terminal already shows what a repeat would draw, so only the
        // lvb tells whether the fields drew again.
        const cell row_cell = lvb_at(63, 24);
        const cell col_cell = lvb_at(71, 24);
        lvb_at(63, 24) = planted;
        lvb_at(71, 24) = planted;
        status_row(4);
        status_col(9);
        status_changed(0);
        status_changed(0);
        video_flush();
        EXPECT_EQ(lvb_at(63, 24), planted) << "the row field drew again";
        EXPECT_EQ(lvb_at(71, 24), planted) << "the column field drew again";
        EXPECT_EQ(video_get_stats().bytes - bytes, 0u) << "unchanged fields and a blank changed sign send nothing";
        // Restored before the next change, so that the text read below shows the fields' own
        // digits instead of the planted cell.
        lvb_at(63, 24) = row_cell;
        lvb_at(71, 24) = col_cell;
        status_col(10);
        video_flush();
        EXPECT_GT(video_get_stats().bytes, bytes);
        EXPECT_EQ(status_text().substr(63, 13), "5      C11   ");
    });
}

TEST(status_line, a_message_line_goes_at_the_next_key_and_the_key_goes_on) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        show_message_line("Searching...");
        EXPECT_EQ(status_text().substr(0, 20), "     Searching...   ");
        key_code got = 0;
        // read_key runs with a q fed to it. That one key has to do both things: take the message
        // down and come back as the result.
        std::vector<std::string> shown = run_modal([&] { got = read_key(); }, {'q'});
        EXPECT_EQ(got, 'q') << "the key reaches its reader";
        EXPECT_EQ(status_text().substr(62, 9), "R       C") << "the status line shows again";
    });
}

TEST(status_line, a_temporary_line_covers_the_status_line_until_removed) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        show_temp_line(nullptr);  // none up: nothing changes
        EXPECT_EQ(status_text().substr(62, 9), "R       C");
        show_temp_line("Running make");
        EXPECT_EQ(status_text().substr(0, 14), "Running make  ");
        status_row(41);  // the fields write to the real line underneath
        EXPECT_EQ(status_text().substr(0, 14), "Running make  ");
        show_temp_line(nullptr);
        // The 42 was written while the line was covered, so removing the cover has to bring up the
        // current fields and not a copy from when it went up.
        EXPECT_EQ(status_text().substr(62, 9), "R42     C");
    });
}


// The row and column fields change during long work (a search shows the
// line it has reached): while a message line or a temporary line covers
// the status line they must not be drawn over it, and show once it goes.
TEST(status_line, row_and_column_fields_are_not_drawn_over_what_covers_them) {
    struct cover_case {
        const char* name;
        void (*cover)();
        void (*uncover)();
        std::string covered;  // what columns 0-19 show while covered
    };
    // Both covers reach the right edge, 80 characters from column 0 or 75 from column 5, so every
    // cell of the two fields lies under an equals sign.
    const cover_case cases[] = {
        {"temporary line", [] { show_temp_line(std::string(80, '=').c_str()); }, [] { show_temp_line(nullptr); },
         std::string(20, '=')},
        {"message line", [] { show_message_line(std::string(75, '=').c_str()); },
         [] { show_message_line(nullptr); }, "     " + std::string(15, '=')},
    };
    for (const cover_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&] {
            screen_with_status_and_keys();
            c.cover();
            // The last pass writes 29 * 1111 = 32219, which shows as 32220 once the cover goes.
            for (uint32_t line = 0; line < 30; ++line) status_row(line * 1111);
            status_col(1233);
            const std::string row = status_text();
            EXPECT_EQ(row.substr(0, 20), c.covered);
            EXPECT_EQ(row.substr(60, 16), std::string(16, '=')) << "the cover keeps its cells";
            c.uncover();
            EXPECT_EQ(status_text().substr(62, 14), "R32220  C1234 ") << "the last values show underneath";
        });
    }
}

}  // namespace
