// The menus in the real program: Esc opens the bar, Enter drops the File
// pull-down, its Close and New window act on the views while the menus stay
// open, and Quit in it ends the editor through the unsaved-changes question.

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

TEST(terminal_menus, esc_file_close_new_window_and_quit) {
    tmux_session t;
    // The words on line 15, below where the menus show.
    const std::string above(14, '\n');
    put(t, "a.txt", above + "alpha\n");
    put(t, "b.txt", above + "beta\n");
    t.run(reporting_command_line(tov + " a.txt b.txt"));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();
    ASSERT_TRUE(t.wait_for_screen_text("beta")) << t.capture();

    // Each key waits for the screen it leads to: an Esc followed at once by
    // another key would be read as an Alt key.
    t.send("Escape");
    ASSERT_TRUE(t.wait_for_screen_text("Options")) << t.capture();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("New window")) << t.capture();

    // Close: b.txt's view goes, a.txt's shows under the menus, which stay.
    t.send("c", true);
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return has(s, "alpha") && !has(s, "beta"); })) << t.capture();
    EXPECT_TRUE(has(t.capture(), "New window")) << t.capture();

    // New window: an empty view over a.txt's.
    t.send("n", true);
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(s, "alpha") && has(s, "New window"); }))
        << t.capture();
    t.send("Escape");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(s, "New window") && !has(s, "Options"); }))
        << t.capture();
    t.send("gamma", true);
    ASSERT_TRUE(t.wait_for_screen_text("gamma")) << t.capture();

    // Quit through the bar asks about the new sheet's text.
    t.send("Escape");
    ASSERT_TRUE(t.wait_for_screen_text("Options")) << t.capture();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("Duplicate")) << t.capture();
    t.send("q", true);
    ASSERT_TRUE(t.wait_for_screen_text("Save file?")) << t.capture();
    t.send("n", true);
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();

    EXPECT_EQ(t.read("a.txt"), above + "alpha\n");
    EXPECT_EQ(t.read("b.txt"), above + "beta\n");
}

// The File menu end to end: Open a file by name, edit it, Save As under a
// new name through the prompt, quit; the first file stays as it was.
TEST(terminal_menus, open_by_name_edit_save_as_and_quit) {
    tmux_session t;
    put(t, "notes.txt", "first note\n");
    t.run(reporting_command_line(tov));
    ASSERT_TRUE(t.wait_for_editor()) << t.capture();

    t.send("Escape");
    ASSERT_TRUE(t.wait_for_screen_text("Options")) << t.capture();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("New window")) << t.capture();
    t.send("o", true);
    ASSERT_TRUE(t.wait_for_screen_text("Load:")) << t.capture();
    // The first key replaces the "*.*" the prompt starts with.
    t.send("notes.txt", true);
    t.send("Enter");
    // The menus stay over the text; the status line names the file.
    ASSERT_TRUE(t.wait_for_screen_text("notes.txt")) << t.capture();
    t.send("Escape");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(s, "New window") && has(s, "first note"); }))
        << t.capture();

    t.send("X", true);
    ASSERT_TRUE(t.wait_for_screen_text("Xfirst note")) << t.capture();

    // A hot letter is not remembered: the highlight is still on Load, and
    // Save As is three down from it.
    t.send("Escape");
    ASSERT_TRUE(t.wait_for_screen_text("Options")) << t.capture();
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("New window")) << t.capture();
    t.send("Down");
    t.send("Down");
    t.send("Down");
    t.send("Enter");
    ASSERT_TRUE(t.wait_for_screen_text("Save:")) << t.capture();
    t.send("copy.txt", true);
    t.send("Enter");
    ASSERT_TRUE(t.wait_for([&](const std::string&) { return t.read("copy.txt") == "Xfirst note\n"; })) << t.capture();
    t.send("Escape");
    ASSERT_TRUE(t.wait_for([](const std::string& s) { return !has(s, "New window"); })) << t.capture();

    // Saved: Alt-X asks nothing.
    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    EXPECT_EQ(t.read("notes.txt"), "first note\n");
    EXPECT_EQ(t.read("copy.txt"), "Xfirst note\n");
}

}  // namespace
