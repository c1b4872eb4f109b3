// Prompts in the real program: Ctrl-G to a line of a file, and the "Save:"
// prompt that quitting reaches for text typed into an unnamed sheet; the
// files on disk must then hold the text.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;

TEST(terminal_prompts, goto_line_then_type_and_save_on_quitting) {
    tmux_session t;
    std::ofstream(t.dir + "/lines.txt", std::ios::binary) << "one\ntwo\nthree\nfour\nfive\n";
    t.run(reporting_command_line(tov + " lines.txt"));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    ASSERT_TRUE(t.wait_for_screen_text("five")) << t.capture();
    t.send("C-g");
    ASSERT_TRUE(t.wait_for_screen_text("Goto line:")) << t.capture();
    t.send("4", true);
    t.send("Enter");
    t.send("X", true);
    ASSERT_TRUE(t.wait_for_screen_text("Xfour")) << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("Save file?")) << t.capture();
    t.send("y");
    // Y is Save As: the prompt opens on the file's own name.
    ASSERT_TRUE(t.wait_for_screen_text("lines.txt")) << t.capture();
    ASSERT_TRUE(t.wait_for_screen_text("Save:")) << t.capture();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_EQ(t.read("lines.txt"), "one\ntwo\nthree\nXfour\nfive\n");
}

TEST(terminal_prompts, quitting_an_unnamed_sheet_asks_for_its_name) {
    tmux_session t;
    t.run(reporting_command_line(tov));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    t.send("hello", true);
    ASSERT_TRUE(t.wait_for_screen_text("hello")) << t.capture();
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("Save file?")) << t.capture();
    t.send("y");
    ASSERT_TRUE(t.wait_for_screen_text("Save:")) << t.capture();
    t.send("greeting.txt", true);
    ASSERT_TRUE(t.wait_for_screen_text("greeting.txt")) << t.capture();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_EQ(t.read("greeting.txt"), "hello");
}

}  // namespace
