// The dialog menus as their dialogs will run them: items in order, place,
// width and help subject, value tails that take their values, and hot
// letters that reach the first of two items with the same letter.

#include "ui/dialog_menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keys.h"
#include "support/editor.h"
#include "support/modal.h"

namespace {

// One menu and what it must hold. The item texts are compared whole, padding and "xxx" tails
// included, so realigning a tail in a menu means changing its row here too.
struct dialog_case {
    const char* name;
    const menu_def* menu;
    int position;
    int width;
    std::vector<std::string> items;
    help_context help;  // group 0: the caller's stays current
    bool per_item;
};

TEST(dialog_menus, hold_their_items_in_order_at_their_places) {
    const std::vector<dialog_case> cases = {
        {"View", &view_options_menu, 6, 18,
         {"Insert mode    xxx", "Auto-indent    xxx", "Use tabs       xxx", "Tab size       xxx"}, {5, 101, 10, 10}, true},
        {"Editor", &editor_options_menu, 1, 18,
         {"Insert mode    xxx", "Auto-indent    xxx", "Use tabs       xxx", "Tab size       xxx", "Expand tabs    xxx",
          "Write EOF      xxx", "Backup files   xxx", "Safe Save      xxx", "Def extension  xxx", "Printer file",
          "Printer Setup Str", "Old PageUp/Dn  xxx", "Numlock ON ?   xxx"},
         {5, 81, 10, 10}, true},
        {"Path", &path_options_menu, 1, 19, {"Backup file spec", "Temporary file spec", "Help path"}, {5, 121, 10, 10},
         true},
        {"Colors", &colors_menu, 1, 13,
         {"This view", "Dialog", "Filelist", "Help", "Menu", "Redbox", "Status line", "ASCII box", "View defaults"},
         {5, 21, 10, 10}, true},
        {"Colour roles", &colour_roles_menu, 1, 15,
         {"A:normal text", "B:normal cursor", "C:block text", "D:block cursor", "E:border", "F:other", "Restore"},
         {5, 40, 10, 10}, false},
        {"Colour sets", &colour_set_menu, 1, 13, {"1:Color set 1", "2:Color set 2", "3:Color set 3", "4:Color set 4"},
         {0, 0, 0, 0}, false},
        {"Attribute filter", &attribute_filter_menu, 2, 13,
         {"Read-only xxx", "Archive   xxx", "System    xxx", "Hidden    xxx"}, {7, 3, 10, 10}, false},
        {"Command runner", &command_runner_menu, 1, 13,
         {"Command", "Run!", "Screen    xxx", "Load log  xxx", "File save xxx", "All save  xxx"}, {15, 10, -1, -1}, true},
    };
    for (const dialog_case& c : cases) {
        SCOPED_TRACE(c.name);
        const menu_def& m = *c.menu;
        // The flags word carries the box position together with the option bits, so it is masked
        // before it is compared.
        EXPECT_EQ(m.flags & menu_position_bits, c.position);
        EXPECT_TRUE(m.flags & menu_hot_letters);
        // The masked bit may be any nonzero number; converted to bool, it compares equal to true.
        EXPECT_EQ(bool(m.flags & menu_item_help), c.per_item);
        EXPECT_EQ(m.item_width, c.width);
        // Stops the test on a mismatch, since the loop below indexes the menu's items by the
        // expected count and could run past a shorter menu.
        ASSERT_EQ(m.count, int16_t(c.items.size()));
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(std::string(m.items[i]), c.items[i]);
            // A text may fill the width exactly: "Insert mode    xxx" is 11 + 4 + 3 = 18
            // characters in a menu 18 wide.
            EXPECT_LE(std::string(m.items[i]).size(), size_t(c.width)) << "fits its highlight";
        }
        // A menu that leaves the caller's help current has a null help pointer, so the field
        // checks below must be skipped for it.
        if (c.help.group == 0) {
            EXPECT_EQ(m.help, nullptr);
            continue;
        }
        ASSERT_NE(m.help, nullptr);
        EXPECT_EQ(m.help->group, c.help.group);
        EXPECT_EQ(m.help->topic, c.help.topic);
        EXPECT_EQ(m.help->x, c.help.x);
        EXPECT_EQ(m.help->y, c.help.y);
    }
}

TEST(dialog_menus, a_hot_letter_reaches_the_first_item_only) {
    // A key and the zero-based index of the item it must choose.
    struct hot_case {
        key_code key;
        int16_t item;
    };
    // Both cases of letter are tried: 's' finds "Safe Save" and 'N' finds "Numlock ON ?".
    const std::vector<hot_case> cases = {
        {'s', 7},   // "Safe Save", not the items after it
        {'p', 9},   // "Printer file", not "Printer Setup Str"
        {'N', 12},  // "Numlock ON ?"
        {'i', 0},
    };
    for (const hot_case& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            int16_t remembered = 0;
            // The hot letter is the only key supplied, so it must both choose the item and end the
            // menu, with no confirming key after it.
            const boxed b = answering({c.key}, [&] { return run_menu_def(editor_options_menu, &remembered); });
            EXPECT_EQ(b.result, c.item);
            // Must hold before the first screen is indexed. The 20 characters compared below are
            // the 18 of the item between two border characters.
            ASSERT_EQ(b.screens.size(), 1u);
            // At box_pos[1], (0, 0): the first item on row 1.
            EXPECT_EQ(lines_of(b.screens[0])[1].substr(0, 20), "\xb3Insert mode    xxx\xb3");
        });
    }
}

TEST(dialog_menus, value_tails_take_the_values) {
    // The texts are the process's: changed in a child only.
    EXPECT_CHILD_PASSES([] {
        // The number is the column where the tail starts: "Insert mode" and 4 spaces make 15,
        // "Archive" and 3 spaces make 10.
        set_item_onoff(view_options_texts[0], 15, true);
        set_item_onoff(editor_options_texts[7], 15, false);
        set_item_onoff(attribute_filter_texts[1], 10, true);
        set_item_onoff(command_runner_texts[5], 10, false);
        // Read back through the menus, not the text arrays, which shows that the menus point at
        // the very buffers just written. "ON" is shorter than "xxx", and the exact comparison
        // proves that no 'x' is left behind it.
        EXPECT_STREQ(view_options_menu.items[0], "Insert mode    ON");
        EXPECT_STREQ(editor_options_menu.items[7], "Safe Save      OFF");
        EXPECT_STREQ(attribute_filter_menu.items[1], "Archive   ON");
        EXPECT_STREQ(command_runner_menu.items[5], "All save  OFF");
    });
}

}  // namespace
