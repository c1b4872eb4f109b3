// Blocks in the real program: a Lines block marked with F5 and F6 in one
// file, copied through the Block menu, pasted into another file's view with
// Alt-P, both saved.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

void put(tmux_session& t, const std::string& name, const std::string& text) {
    std::ofstream(t.dir + "/" + name, std::ios::binary) << text;
}

bool has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// The status line, the screen's last row.
std::string status_of(const std::string& screen) {
    const size_t end = screen.find_last_not_of('\n');
    const size_t start = screen.rfind('\n', end);
    return screen.substr(start == std::string::npos ? 0 : start + 1, end + 1);
}

// The status line's sign of a Lines block (code page 437 0xF0).
const std::string lines_sign = "\u2261";

TEST(terminal_blocks, a_lines_block_copied_in_one_file_and_pasted_in_another) {
    tmux_session t;
    put(t, "a.txt", "one\ntwo\nthree\n");
    put(t, "b.txt", "x\ny\n");
    t.run(reporting_command_line(tov + " a.txt b.txt"));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(status_of(s), "b.txt"); })) << t.capture();

    t.send("M-n");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(status_of(s), "a.txt"); })) << t.capture();

    // Lines mode from the Block menu's Mode sub-menu.
    t.send("F7");
    ASSERT_TRUE(t.wait_for_screen_text("Adjust")) << t.capture();
    t.send("m", true);
    ASSERT_TRUE(t.wait_for_screen_text("Columns")) << t.capture();
    t.send("l", true);
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(s, "Adjust"); })) << t.capture();

    // Lines one and two: F5 on the first, F6 on the third.
    t.send("F5");
    t.send("Down");
    t.send("Down");
    t.send("F6");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(status_of(s), lines_sign); })) << t.capture();

    // Copy hides the block.
    t.send("F7");
    ASSERT_TRUE(t.wait_for_screen_text("Adjust")) << t.capture();
    t.send("c", true);
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(s, "Adjust") && !has(status_of(s), lines_sign); }))
        << t.capture();

    // Into b.txt before its first line, then both saved.
    t.send("M-n");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(status_of(s), "b.txt"); })) << t.capture();
    t.send("M-p");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(status_of(s), "\u03b4"); })) << t.capture();
    t.send("M-s");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(status_of(s), "\u03b4"); })) << t.capture();
    t.send("M-n");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(status_of(s), "a.txt"); })) << t.capture();
    t.send("M-s");
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();

    EXPECT_EQ(t.read("b.txt"), "one\ntwo\nx\ny\n");
    EXPECT_EQ(t.read("a.txt"), "one\ntwo\nthree\n");
}

}  // namespace
