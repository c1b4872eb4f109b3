// Alt-U and Alt-R through the whole editor: what one step is, where the
// cursor goes, the bell, and the modified flag against a saved file.

#include "edit/undo_commands.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "edit/edit_test_util.h"
#include "support/scratch_dir.h"
#include "text/undo.h"

namespace {

using namespace edit_test;

constexpr int status_row = 24;

struct step_case {
    const char* name;
    lines text;
    pos at;
    std::vector<key_code> keys;  // the edit
    // After that many Alt-U: the text and the cursor. Alt-R as often then
    // brings back the text after the edit.
    int undos;
    lines want;
    pos want_at;
    bool insert = true;
};

TEST(edit_undo, each_command_is_one_step_and_a_typed_run_is_one) {
    const std::vector<step_case> cases = {
        {"a typed run", {"ab"}, {0, 2}, {'c', 'd', 'e'}, 1, {"ab"}, {0, 2}},
        {"a typed run past the end of the line", {"ab"}, {0, 5}, {'c', 'd'}, 1, {"ab"}, {0, 5}},
        {"a typed run in overwrite mode", {"abcd"}, {0, 1}, {'X', 'Y', 'Z'}, 1, {"abcd"}, {0, 1}, false},
        {"a run broken by a motion", {"ab"}, {0, 2}, {'c', 'd', key_left, key_right, 'e'}, 1, {"abcd"}, {0, 4}},
        {"a run broken by a motion, both", {"ab"}, {0, 2}, {'c', 'd', key_left, key_right, 'e'}, 2, {"ab"}, {0, 2}},
        {"enter is a step of its own", {"ab"}, {0, 1}, {'x', key_enter, 'y'}, 1, {"ax", "b"}, {1, 0}},
        {"enter, undone", {"ab"}, {0, 1}, {'x', key_enter, 'y'}, 2, {"axb"}, {0, 2}},
        {"enter with auto-indent", {"    ab"}, {0, 6}, {key_enter}, 1, {"    ab"}, {0, 6}},
        {"a paste", {"ab", "cd"}, {1, 1},
         {key_paste_begin, 'x', 13, 'y', 'z', 13, 13, key_paste_end}, 1, {"ab", "cd"}, {1, 1}},
        {"typing after a paste", {"ab"}, {0, 0}, {key_paste_begin, 'x', key_paste_end, 'y'}, 1, {"xab"}, {0, 1}},
        {"ctrl-y", {"one", "two", "three"}, {1, 2}, {key_ctrl_y}, 1, {"one", "two", "three"}, {1, 2}},
        {"ctrl-y of the last line", {"one", "two"}, {1, 2}, {key_ctrl_y}, 1, {"one", "two"}, {1, 2}},
        {"ctrl-r, a word of many characters", {"one two"}, {0, 7}, {key_ctrl_r}, 1, {"one two"}, {0, 7}},
        {"ctrl-b", {"  one two"}, {0, 7}, {key_ctrl_b}, 1, {"  one two"}, {0, 7}},
        {"backspace joining lines", {"ab", "cd"}, {1, 0}, {key_backspace}, 1, {"ab", "cd"}, {1, 0}},
        {"backspaces, one step each", {"abcd"}, {0, 4}, {key_backspace, key_backspace}, 1, {"abc"}, {0, 3}},
        {"del", {"abcd"}, {0, 1}, {key_del, key_del}, 2, {"abcd"}, {0, 1}},
        {"tab", {"  ab", "x"}, {1, 0}, {key_tab}, 1, {"  ab", "x"}, {1, 0}},
        {"alt-t", {"ab"}, {0, 1}, {key_alt_t}, 1, {"ab"}, {0, 1}},
        {"alt-k and its key", {"ab"}, {0, 1}, {key_alt_k, key_f9}, 1, {"ab"}, {0, 1}},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const step_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(c.text, c.at);
            set_mode(view_insert, c.insert);
            refresh();
            for (key_code k : c.keys) keys({k});
            const lines edited = text();
            for (int i = 0; i < c.undos; ++i) keys({key_alt_u});
            EXPECT_EQ(text(), c.want);
            EXPECT_EQ(cursor(), c.want_at);
            EXPECT_EQ(shown_column(status_row), std::to_string(c.want_at.col + 1));
            for (int i = 0; i < c.undos; ++i) keys({key_alt_r});
            EXPECT_EQ(text(), edited);
        }
    });
}

// Commands of the menus and of blocks change many lines at once; each is
// still one step, and so is a replace-all of the query box.
TEST(edit_undo, block_commands_and_a_replace_all_are_one_step_each) {
    struct menu_case {
        const char* name;
        std::vector<key_code> keys;  // from the cursor at (0, 0)
    };
    const lines start = {"one two", "two one", "three"};
    const std::vector<menu_case> cases = {
        {"alt-p copies the block here", {key_f5, key_down, key_f6, key_down, key_alt_p}},
        {"delete of a block across lines",
         {key_right, key_f5, key_down, key_right, key_right, key_f6, key_f7, 'd'}},
        {"zap of a block, then paste elsewhere",
         {key_f5, key_down, key_f6, key_f7, 'z', key_down, key_f7, 'p'}},
        {"replace all through the query box",
         {key_f8, 'r', 'o', key_enter, '0', key_enter, 'a'}},
    };
    EXPECT_CHILD_PASSES([&] {
        start_editor();
        for (const menu_case& c : cases) {
            SCOPED_TRACE(c.name);
            set_sheet_text(start, {0, 0});
            refresh();
            for (key_code k : c.keys) keys({k});
            const lines edited = text();
            ASSERT_NE(edited, start);
            // The zap and the paste after it are two steps; the rest one.
            const int steps = std::string(c.name).find("then paste") != std::string::npos ? 2 : 1;
            for (int i = 0; i < steps; ++i) keys({key_alt_u});
            EXPECT_EQ(text(), start);
            for (int i = 0; i < steps; ++i) keys({key_alt_r});
            EXPECT_EQ(text(), edited);
        }
    });
}

TEST(edit_undo, nothing_to_undo_or_redo_rings_the_bell) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text({"abc"}, {0, 1});
        refresh();
        uint64_t before = bells();
        keys({key_alt_u});
        EXPECT_EQ(bells(), before + 1);
        keys({key_alt_r});
        EXPECT_EQ(bells(), before + 2);
        EXPECT_EQ(text(), (lines{"abc"}));
        EXPECT_EQ(cursor(), (pos{0, 1}));

        keys({'x', key_alt_u, key_alt_r});
        EXPECT_EQ(bells(), before + 2);
        EXPECT_EQ(text(), (lines{"axbc"}));
        before = bells();
        keys({key_alt_r});
        EXPECT_EQ(bells(), before + 1);
        // A change after an undo: redo has nothing left.
        keys({key_alt_u, 'y', key_alt_r});
        EXPECT_EQ(bells(), before + 2);
        EXPECT_EQ(text(), (lines{"aybc"}));
        keys({key_alt_u, key_alt_u});
        EXPECT_EQ(bells(), before + 3);
        EXPECT_EQ(text(), (lines{"abc"}));
    });
}

TEST(edit_undo, undo_brings_the_cursor_and_the_change_into_view) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        set_sheet_text(numbered(500), {10, 1});
        refresh();
        keys({key_ctrl_y, key_ctrl_pgdn, key_up});
        ASSERT_GT(cv()->top_row, 100u);
        keys({key_alt_u});
        EXPECT_EQ(text(), numbered(500));
        EXPECT_EQ(cursor(), (pos{10, 1}));
        EXPECT_LE(cv()->top_row, 10u);
        EXPECT_GT(cv()->top_row + uint32_t(cv()->rows), 10u);
        EXPECT_EQ(shown_line_number(status_row), "11");
        // Redo too: to where the change left the cursor.
        keys({key_ctrl_pgup, key_alt_r});
        EXPECT_EQ(cursor(), (pos{10, 0}));
        EXPECT_EQ(text()[10], "11");
    });
}

// The modified flag and the status line's sign follow undo and redo: clear
// exactly at the text last saved (or loaded).
TEST(edit_undo, the_changed_sign_follows_the_saved_state) {
    scratch_dir dir("tov-undo");
    dir.put("a.txt", "one\ntwo\n");
    EXPECT_CHILD_PASSES([&] {
        start_editor({.args = {dir.path("a.txt")}, .terminal = {}});
        auto modified = [] { return current_sheet()->modified; };
        auto sign = [] { return screen_row(status_row)[4]; };
        keys({'x'});
        EXPECT_EQ(modified(), 1);
        EXPECT_EQ(sign(), '\xEB');
        keys({key_alt_u});
        EXPECT_EQ(modified(), 0);
        EXPECT_EQ(sign(), ' ');

        keys({'y', key_alt_s});
        ASSERT_EQ(dir.get("a.txt"), "yone\ntwo\n");
        EXPECT_EQ(modified(), 0);
        keys({key_down, 'z'});
        EXPECT_EQ(sign(), '\xEB');
        keys({key_alt_u});
        EXPECT_EQ(modified(), 0);
        EXPECT_EQ(sign(), ' ');
        keys({key_alt_u});  // past the save: the file does not hold this text
        EXPECT_EQ(text(), (lines{"one", "two", ""}));
        EXPECT_EQ(modified(), 1);
        EXPECT_EQ(sign(), '\xEB');
        keys({key_alt_r});
        EXPECT_EQ(modified(), 0);
        keys({key_alt_r});
        EXPECT_EQ(modified(), 1);
        keys({key_alt_u});
        EXPECT_EQ(sign(), ' ');

        // As saved: Alt-X asks nothing.
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
    EXPECT_EQ(dir.get("a.txt"), "yone\ntwo\n");
}

// The randomized test through the command layer: random keys of every
// editing kind on a random text, each applied by the main loop; then every
// step taken back, each to the text and cursor before it, down to the
// original text; then every step done again, to the final text.
class random_undo : public testing::TestWithParam<uint32_t> {};

TEST_P(random_undo, undo_all_gives_the_original_and_redo_all_the_final_text) {
    EXPECT_CHILD_PASSES([] {
        std::mt19937 rng(GetParam());
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        start_editor();
        lines original;
        for (int i = pick(5, 40); i > 0; --i) {
            std::string l;
            for (int n = pick(0, 3) == 0 ? 0 : pick(1, 70); n > 0; --n)
                l += char(pick(0, 5) == 0 ? ' ' : pick(0, 12) == 0 ? pick('0', '9') : pick('a', 'z'));
            original.push_back(l);
        }
        set_sheet_text(original, {int32_t(pick(0, int(original.size()) - 1)), int16_t(pick(0, 20))});
        refresh();

        const std::vector<key_code> edit_keys = {
            key_enter, key_tab, key_backspace, key_del, key_ctrl_y, key_ctrl_e, key_ctrl_b, key_ctrl_r, key_ctrl_t,
        };
        const std::vector<key_code> other_keys = {
            key_left, key_right, key_up, key_down, key_home, key_end, key_ctrl_left, key_ctrl_right,
            key_pgup, key_pgdn, key_ins,
        };
        // The text after each step, and the cursor before and after it. The
        // history's depth tells a new step from a typed character that
        // joined the run before it.
        std::vector<lines> states = {text()};
        std::vector<pos> cursor_before, cursor_after;
        uint32_t depth = 0;
        bool last_typed = false;  // the last key typed a character into a step
        for (int i = 0; i < 1200; ++i) {
            const int kind = pick(0, 99);
            std::vector<key_code> k;
            bool typing = false;
            if (kind < 45) {
                k = {key_code(pick(0, 6) == 0 ? ' ' : pick('a', 'z'))};
                typing = true;
            } else if (kind < 70) {
                k = {edit_keys[size_t(pick(0, int(edit_keys.size()) - 1))]};
            } else if (kind < 93) {
                k = {other_keys[size_t(pick(0, int(other_keys.size()) - 1))]};
            } else if (kind < 98) {
                k = {key_paste_begin};
                for (int n = pick(1, 12); n > 0; --n) k.push_back(key_code(pick(0, 3) == 0 ? 13 : pick('a', 'z')));
                k.push_back(key_paste_end);
            } else {
                k = {key_alt_t};
            }
            const pos at = cursor();
            const lines was = text();
            for (const key_code c : k) keys({c});
            const uint32_t d = undo_steps(current_sheet()).undo;
            const bool joins = typing && last_typed;
            if (d == depth + 1) {
                states.push_back(text());
                cursor_before.push_back(at);
                cursor_after.push_back(cursor());
            } else {
                ASSERT_EQ(d, depth) << "key " << i;
                if (joins) {
                    states.back() = text();
                    cursor_after.back() = cursor();
                } else {
                    ASSERT_EQ(text(), was) << "key " << i << ": a change outside any step";
                }
            }
            last_typed = typing && (d == depth + 1 || joins);
            depth = d;
        }
        ASSERT_GT(states.size(), 100u);

        for (size_t n = states.size() - 1; n > 0; --n) {
            keys({key_alt_u});
            ASSERT_EQ(text(), states[n - 1]) << "undo " << states.size() - n;
            ASSERT_EQ(cursor(), cursor_before[n - 1]) << "undo " << states.size() - n;
        }
        EXPECT_EQ(text(), original);
        EXPECT_EQ(current_sheet()->modified, 0);
        const uint64_t bells_before = bells();
        keys({key_alt_u});
        EXPECT_EQ(bells(), bells_before + 1);

        for (size_t n = 1; n < states.size(); ++n) {
            keys({key_alt_r});
            ASSERT_EQ(text(), states[n]) << "redo " << n;
            ASSERT_EQ(cursor(), cursor_after[n - 1]) << "redo " << n;
        }
        EXPECT_EQ(current_sheet()->modified, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(seeds, random_undo, testing::Values(20240611u, 7u, 99u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "seed_" + std::to_string(info.param);
                         });

}  // namespace
