// Undo and redo in the real program in a real terminal: typing and a
// deleted line taken back with Alt-U, the typing done again with Alt-R, and
// the file saved with Alt-S then holds exactly that text.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

TEST(terminal_undo, typing_and_a_deleted_line_undone_then_the_typing_redone_and_saved) {
    tmux_session t;
    std::ofstream(t.dir + "/undo.txt", std::ios::binary) << "first\nsecond\nthird\n";
    t.run(tov + " undo.txt; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    ASSERT_TRUE(t.wait_for_screen_text("second")) << t.capture();

    t.send("new ", true);  // one typed run: one step
    ASSERT_TRUE(t.wait_for_screen_text("new first")) << t.capture();
    t.send("Down C-y");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return s.find("second") == std::string::npos; }))
        << t.capture();

    t.send("M-u");
    ASSERT_TRUE(t.wait_for_screen_text("second")) << "the line is back: " << t.capture();
    t.send("M-u");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return s.find("new first") == std::string::npos; }))
        << "the typing is gone: " << t.capture();
    t.send("M-r");
    ASSERT_TRUE(t.wait_for_screen_text("new first")) << "the typing is back: " << t.capture();

    const std::string want = "new first\nsecond\nthird\n";
    t.send("M-s");
    EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.read("undo.txt") == want; }))
        << t.read("undo.txt") << "\nthe screen:\n" << t.capture();
    // Saved: quitting asks nothing.
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_EQ(t.read("undo.txt"), want);
}

}  // namespace
