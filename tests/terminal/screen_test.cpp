// The editing screen as a real terminal shows it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

std::vector<std::string> rows_of(const std::string& screen) {
    std::vector<std::string> rows;
    std::stringstream in(screen);
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    return rows;
}

// The string constructor repeats a single char, but a frame character takes three bytes in UTF-8,
// so whole strings are appended instead.
std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

TEST(terminal_screen, start_up_shows_the_double_frame_and_the_status_line) {
    tmux_session t;
    t.run(tov);
    ASSERT_TRUE(t.wait_for_screen_text("ESC=menus F1=Help")) << t.capture();
    std::vector<std::string> rows = rows_of(t.capture());
    ASSERT_GE(rows.size(), 25u);
    // Two corners and 78 bars make up the 80 columns.
    EXPECT_EQ(rows[0], "\u2554" + repeat("\u2550", 78) + "\u2557");
    EXPECT_EQ(rows[1], "\u2551" + std::string(78, ' ') + "\u2551");
    EXPECT_EQ(rows[23], "\u255a" + repeat("\u2550", 78) + "\u255d");
    EXPECT_NE(rows[24].find("ESC=menus F1=Help  R1      C1      I"), std::string::npos) << rows[24];
    t.send("M-x");
    // No status is echoed in this test, so leaving the alternate screen is the sign that the
    // editor gave the terminal back.
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "0")) << t.capture();
}

TEST(terminal_screen, a_large_terminal_shows_a_view_of_50_rows_and_the_status_line_across) {
    tmux_session t(200, 60);
    t.run(tov);
    ASSERT_TRUE(t.wait_for_screen_text("ESC=menus F1=Help")) << t.capture();
    std::vector<std::string> rows = rows_of(t.capture());
    ASSERT_GE(rows.size(), 60u);
    // Three bytes are one frame character: the upper left corner alone is compared, whatever
    // follows it.
    EXPECT_EQ(rows[0].substr(0, 3), "\u2554");
    // A window holds 8188 bytes of cells: 80 columns give 50 rows.
    EXPECT_EQ(rows[49].substr(0, 3), "\u255a");
    // A captured row may come without its trailing blanks, so it is compared with as many blanks
    // as it has bytes; an empty row passes too.
    EXPECT_EQ(rows[50], std::string(200, ' ').substr(0, rows[50].size()));
    EXPECT_NE(rows[59].find("ESC=menus F1=Help"), std::string::npos) << rows[59];
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "0")) << t.capture();
}

}  // namespace
