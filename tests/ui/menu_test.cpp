// The menu driver, the bar and the pick list, run on the test terminal
// without the editor: which item a key sequence reaches, what is
// remembered, what the bar asks of its pull-downs, the help subject while
// a menu is open, and how the pick list draws and scrolls.

#include "ui/menu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/macro.h"
#include "platform/keys.h"
#include "platform/video.h"
#include "screen/bwind.h"
#include "settings/settings.h"
#include "support/editor.h"
#include "support/modal.h"
#include "support/term_model.h"
#include "support/test_terminal.h"
#include "ui/help_context.h"

namespace {

// Runs f on a thread of its own; each time it waits for a key, look(i)
// sees the screen and key i is fed. Fails the test when f still waits
// after the last key.
void drive(const std::function<void()>& f, const std::vector<key_code>& keys,
           const std::function<void(size_t)>& look = nullptr) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        f();
        done = true;
    });
    size_t next = 0;
    while (!done) {
        if (!wait_terminal_idle(20) || done) continue;
        if (next == keys.size()) {
            ADD_FAILURE() << "still waiting for a key after " << keys.size() << " keys";
            t.detach();
            return;
        }
        video_flush();
        if (look) look(next);
        feed_keys(&keys[next++], 1);
    }
    t.join();
    EXPECT_EQ(next, keys.size()) << "keys left over";
}

uint8_t attr_at(int x, int y) { return uint8_t(screen_cell(x, y) >> 8); }

// The cell shows its character in attr, as a user would see it (a blank
// by its background).
bool shows_attr(int x, int y, uint8_t attr) {
    return model_shows(terminal_snapshot(), x, y, uint16_t((screen_cell(x, y) & 0xff) | attr << 8));
}

const uint8_t* menu_colours() { return settings.colour_table[colours_menu]; }

constexpr const char* file_items[] = {"Load ", "Open", "Save", "Save As", "New window", "Duplicate", "Close", "Quit"};
constexpr const char* eight_items[] = {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"};

struct menu_outcome {
    int16_t result;
    int16_t remembered;
};

menu_outcome run_keys(const char* const* items, int16_t count, int16_t remembered, uint16_t flags,
                      const std::vector<key_code>& keys) {
    menu_outcome out{-9, remembered};
    drive([&] { out.result = run_menu(items, count, &out.remembered, flags, 10); }, keys);
    return out;
}

TEST(run_menu, draws_its_box_at_its_box_pos_in_the_menu_colours_and_takes_it_away) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        const std::string before = screen_text();
        int16_t remembered = 2;
        drive([&] { run_menu(file_items, 8, &remembered, 8 | menu_hot_letters, 10); }, {key_esc},
              [&](size_t) {
                  // box_pos[8] is (2, 2): 10 rows of 12 columns from there.
                  EXPECT_EQ(screen_row(2).substr(2, 12), "\xda" + std::string(10, '\xc4') + "\xbf");
                  EXPECT_EQ(screen_row(3).substr(2, 12), "\xb3Load      \xb3");
                  EXPECT_EQ(screen_row(6).substr(2, 12), "\xb3Save As   \xb3");
                  EXPECT_EQ(screen_row(10).substr(2, 12), "\xb3Quit      \xb3");
                  EXPECT_EQ(screen_row(11).substr(2, 12), "\xc0" + std::string(10, '\xc4') + "\xd9");
                  EXPECT_EQ(screen_row(12).substr(2, 12), std::string(12, ' '));
                  for (int x = 3; x < 13; ++x) {
                      EXPECT_TRUE(shows_attr(x, 5, menu_colours()[role_cursor])) << "the remembered item, column " << x;
                      EXPECT_TRUE(shows_attr(x, 4, menu_colours()[role_normal])) << "column " << x;
                  }
                  EXPECT_TRUE(shows_attr(2, 5, menu_colours()[role_border]));
                  EXPECT_TRUE(shows_attr(2, 2, menu_colours()[role_border]));
              });
        video_flush();
        EXPECT_EQ(screen_text(), before);

        // Place and colours are read at every opening.
        settings.box_pos[8] = {30, 4};
        settings.colour_table[colours_menu][role_cursor] = 0x4E;
        remembered = 0;
        drive([&] { run_menu(file_items, 8, &remembered, 8, 10); }, {key_esc}, [&](size_t) {
            EXPECT_EQ(screen_row(5).substr(30, 12), "\xb3Load      \xb3");
            EXPECT_TRUE(shows_attr(31, 5, 0x4E));
        });
    });
}

TEST(run_menu, a_box_that_would_pass_the_screen_edge_moves_in_as_far_as_it_takes) {
    struct place_case {
        const char* name;
        int16_t rows, cols;
        uint16_t position;
        int16_t count;
        int x, y;  // where its upper-left corner shows
    };
    const std::vector<place_case> cases = {
        {"fits at its place", 25, 80, 12, 6, 36, 2},
        {"too far right", 25, 40, 12, 6, 32, 2},
        {"too far down", 9, 80, 8, 6, 2, 1},
        {"taller than the screen", 6, 80, 8, 8, 2, 0},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys(c.rows, c.cols);
            int16_t remembered = 0;
            drive([&] { run_menu(file_items, c.count, &remembered, c.position, 6); }, {key_esc}, [&](size_t) {
                EXPECT_EQ(screen_row(c.y).substr(size_t(c.x), 8), "\xda" + std::string(6, '\xc4') + "\xbf");
                EXPECT_EQ(screen_row(c.y + 1).substr(size_t(c.x), 8), "\xb3Load  \xb3");
            });
        });
    }
}

struct position_case {
    const char* name;
    int16_t remembered;
    std::vector<key_code> keys;
    int16_t result;
    int16_t remembered_after;
};

TEST(run_menu, starts_on_the_remembered_item_wraps_and_remembers_the_highlight) {
    const std::vector<position_case> cases = {
        {"Down from the last item", 7, {key_down, key_enter}, 0, 0},
        {"Up from the first item", 0, {key_up, key_enter}, 7, 7},
        {"Down twice from 3", 3, {key_down, key_down, key_enter}, 5, 5},
        {"Home", 5, {key_home, key_enter}, 0, 0},
        {"PgUp", 5, {key_pgup, key_enter}, 0, 0},
        {"End", 2, {key_end, key_enter}, 7, 7},
        {"PgDn", 2, {key_pgdn, key_enter}, 7, 7},
        {"Left and Right move without the bar", 0, {key_left, key_left, key_right, key_enter}, 7, 7},
        {"Right wraps without the bar", 7, {key_right, key_enter}, 0, 0},
        {"Esc keeps the highlighted item", 2, {key_down, key_esc}, -1, 3},
        {"letters without hot letters do nothing", 1, {'t', 'T', key_f9, key_ins, key_enter}, 1, 1},
        {"a remembered index past the end opens on the first", 12, {key_enter}, 0, 0},
    };
    for (const position_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            const menu_outcome out = run_keys(eight_items, 8, c.remembered, 8, c.keys);
            EXPECT_EQ(out.result, c.result);
            EXPECT_EQ(out.remembered, c.remembered_after);
        });
    }
}

struct hot_case {
    const char* name;
    uint16_t flags;
    std::vector<key_code> keys;
    int16_t result;
};

TEST(run_menu, a_hot_letter_chooses_the_first_item_it_starts_at_once) {
    const std::vector<hot_case> cases = {
        {"s reaches Save, not Save As", menu_hot_letters, {'s'}, 2},
        {"S reaches Save", menu_hot_letters, {'S'}, 2},
        {"q chooses Quit", menu_hot_letters, {'q'}, 7},
        {"Q chooses Quit", menu_hot_letters, {'Q'}, 7},
        {"N", menu_hot_letters, {'n'}, 4},
        {"a letter no item starts is ignored", menu_hot_letters, {'z', '1', ' ', 'd'}, 5},
        {"without hot letters only Enter chooses", 0, {'q', key_enter}, 1},
    };
    for (const hot_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            const menu_outcome out = run_keys(file_items, 8, 1, uint16_t(8 | c.flags), c.keys);
            EXPECT_EQ(out.result, c.result);
            EXPECT_EQ(out.remembered, 1) << "a hot letter does not move the remembered item";
        });
    }
}

struct bar_state_case {
    const char* name;
    int16_t active;
    int16_t request;
    key_code key;
    int16_t result;
    int16_t active_after;
    int16_t request_after;
};

TEST(run_menu, under_the_bar_left_and_right_ask_for_the_neighbour_and_esc_ends_the_bar) {
    const std::vector<bar_state_case> cases = {
        {"Left under the bar", 1, 0, key_left, -1, 1, bar_move_left},
        {"Right under the bar", 1, 0, key_right, -1, 1, bar_move_right},
        {"Esc under the bar", 1, 0, key_esc, -1, 0, 0},
        {"Esc clears a request", 1, bar_move_left, key_esc, -1, 0, 0},
        {"Enter leaves the bar as it is", 1, 0, key_enter, 3, 1, 0},
    };
    for (const bar_state_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            bar_active = c.active;
            bar_request = c.request;
            const menu_outcome out = run_keys(eight_items, 8, 3, 8, {c.key});
            EXPECT_EQ(out.result, c.result);
            EXPECT_EQ(out.remembered, 3);
            EXPECT_EQ(bar_active, c.active_after);
            EXPECT_EQ(bar_request, c.request_after);
        });
    }
}

TEST(run_menu, pasted_text_chooses_nothing) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        const menu_outcome out =
            run_keys(file_items, 8, 0, 8 | menu_hot_letters, {key_paste_begin, 'q', key_enter, key_esc, key_paste_end,
                                                              key_down, key_enter});
        EXPECT_EQ(out.result, 1);
    });
}

// ---- Help subjects ----

// What F1 saw, through a hook in the key read as the help viewer's is.
std::vector<help_context> seen;
const help_context* seen_pointer = nullptr;

int16_t note_context(key_code k) {
    if (k != key_f1) return 1;
    seen.push_back(cur_help_context ? *cur_help_context : help_context{-1, -1, -1, -1});
    seen_pointer = cur_help_context;
    return 0;
}

bool same(const help_context& a, const help_context& b) {
    return a.group == b.group && a.topic == b.topic && a.x == b.x && a.y == b.y;
}

TEST(run_menu, the_help_subject_follows_the_highlighted_item_and_the_callers_comes_back) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        install_hook_key(key_f1, note_context);
        static constexpr help_context editing{1, 1, -1, -1};
        static constexpr help_context file_menu_help{2, 2, 20, 10};
        set_help_context(&editing);

        // The caller's context is the base; the topic grows with the item.
        const help_context* before = set_help_context(&file_menu_help);
        int16_t remembered = 2;
        drive([&] { run_menu(file_items, 8, &remembered, 8 | menu_hot_letters | menu_item_help, 10); },
              {key_f1, key_down, key_f1, key_up, key_up, key_up, key_f1, key_esc});
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_TRUE(same(seen[0], {2, 4, 20, 10})) << seen[0].topic << " (Save: subject (2, 4))";
        EXPECT_TRUE(same(seen[1], {2, 5, 20, 10})) << seen[1].topic;
        EXPECT_TRUE(same(seen[2], {2, 2, 20, 10})) << seen[2].topic;
        EXPECT_EQ(cur_help_context, &file_menu_help);
        EXPECT_EQ(set_help_context(before), &file_menu_help);

        // Without per-item help the caller's own context stays current.
        seen.clear();
        drive([&] { run_menu(file_items, 8, &remembered, 8, 10); }, {key_down, key_f1, key_esc});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen_pointer, &editing);

        // A menu with a context of its own has it current while it is open.
        seen.clear();
        static constexpr help_context mode_help{3, 7, 20, 10};
        const menu_def mode{file_items, 3, 1 | menu_hot_letters, 7, &mode_help};
        remembered = 1;
        drive([&] { run_menu_def(mode, &remembered); }, {key_f1, key_down, key_f1, key_enter});
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_TRUE(same(seen[0], mode_help));
        EXPECT_TRUE(same(seen[1], mode_help)) << "the whole menu has one subject";
        EXPECT_EQ(cur_help_context, &editing);
    });
}

// ---- Value items ----

TEST(menu_items, values_replace_the_tail_of_an_item) {
    struct value_case {
        const char* text;
        size_t offset;
        bool onoff;
        bool flag;
        std::string want;
    };
    const std::vector<value_case> cases = {
        {"Insert mode    xxx", 15, true, true, "Insert mode    ON"},
        {"Insert mode    xxx", 15, true, false, "Insert mode    OFF"},
        {"Read-only xxx", 10, true, true, "Read-only ON"},
        {"Case sensitive    xxx", 18, false, true, "Case sensitive    YES"},
        {"Case sensitive    xxx", 18, false, false, "Case sensitive    NO "},
        {"Match words only  YES", 18, false, false, "Match words only  NO "},
        {"Insert mode    OFF", 15, true, true, "Insert mode    ON"},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(c.want);
        char text[24] = {};
        std::snprintf(text, sizeof text, "%s", c.text);
        if (c.onoff)
            set_item_onoff(text, c.offset, c.flag);
        else
            set_item_yesno(text, c.offset, c.flag);
        EXPECT_EQ(std::string(text), c.want);
    }
}

// ---- The bar ----

std::vector<int> opened;     // the pull-downs the bar ran, in order
int quit_from = -1;          // the pull-down whose item 0 reports Quit

template <int n>
bool test_pulldown() {
    opened.push_back(n);
    int16_t remembered = 0;
    const int16_t chosen = run_menu(eight_items, 3, &remembered, 8 | menu_hot_letters, 10);
    return chosen == 0 && quit_from == n;
}

constexpr const char* bar_items[] = {" File", "Block", "Search", "Print", "About", "Options"};
constexpr pulldown_fn pulldowns[] = {test_pulldown<0>, test_pulldown<1>, test_pulldown<2>,
                                     test_pulldown<3>, test_pulldown<4>, test_pulldown<5>};

struct bar_case {
    const char* name;
    int16_t remembered;
    std::vector<key_code> keys;
    std::vector<int> opened;
    int16_t result;
    int16_t remembered_after;
};

TEST(run_menu_bar, enter_drops_pull_downs_until_esc_or_quit) {
    const std::vector<bar_case> cases = {
        {"Esc on the bar", 0, {key_esc}, {}, 0, 0},
        {"letters and Up on the bar do nothing", 2, {'f', 'O', key_up, key_down, ' ', key_esc}, {}, 0, 2},
        {"Left and Right on the bar wrap", 0, {key_left, key_left, key_right, key_esc}, {}, 0, 5},
        {"Esc in a pull-down ends the bar with its index", 3, {key_enter, key_esc}, {3}, 3, 3},
        {"after a choice the same pull-down opens again", 1, {key_enter, key_enter, key_down, key_enter, key_esc},
         {1, 1, 1}, 1, 1},
        {"Left in the first pull-down opens the last", 0, {key_enter, key_left, key_esc}, {0, 5}, 5, 5},
        {"Right in the last opens the first", 5, {key_enter, key_right, key_right, key_esc}, {5, 0, 1}, 1, 1},
        {"Quit", 0, {key_enter, key_down, key_enter, key_right, key_left, 'O'}, {0, 0, 1, 0}, -1, 0},
    };
    for (const bar_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            quit_from = 0;
            int16_t remembered = c.remembered;
            int16_t result = -9;
            drive([&] { result = run_menu_bar(bar_items, pulldowns, 6, &remembered, 1); }, c.keys);
            EXPECT_EQ(opened, c.opened);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(remembered, c.remembered_after);
            EXPECT_EQ(bar_active, 0);
        });
    }
}

TEST(run_menu_bar, draws_one_row_of_seven_cell_items_and_keeps_the_open_one_highlighted) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        int16_t remembered = 0;
        drive([&] { run_menu_bar(bar_items, pulldowns, 6, &remembered, 1); }, {key_right, key_enter, key_esc},
              [&](size_t i) {
                  // box_pos[1] is (0, 0); 45 columns for six items.
                  EXPECT_EQ(screen_row(0).substr(0, 46), "\xda" + std::string(43, '\xc4') + "\xbf ");
                  EXPECT_EQ(screen_row(1).substr(0, 46), "\xb3 File  Block  Search Print  About  Options \xb3 ");
                  // A pull-down at (2, 2) covers part of the bar's lower edge.
                  if (i < 2) {
                      EXPECT_EQ(screen_row(2).substr(0, 45), "\xc0" + std::string(43, '\xc4') + "\xd9");
                  }
                  const int at = i == 0 ? 1 : 8;  // the current item's first column
                  for (int x = 1; x < 44; ++x) {
                      const bool lit = x >= at && x < at + 7;
                      EXPECT_TRUE(shows_attr(x, 1, lit ? menu_colours()[role_cursor] : menu_colours()[role_normal]))
                          << "key " << i << ", column " << x;
                  }
                  if (i == 2) {
                      EXPECT_EQ(screen_row(3).substr(2, 12), "\xb3One       \xb3") << "Block's pull-down";
                  }
              });
    });
}

// ---- The pick list ----

std::vector<std::string> pick_texts;
uint16_t absent_from = 0xffff;
std::vector<uint16_t> highlights;
int refused = 0;

const char* pick_text(uint16_t i) { return i < pick_texts.size() && i < absent_from ? pick_texts[i].c_str() : nullptr; }
void note_highlight(uint16_t i) { highlights.push_back(i); }
bool refuse_x(key_code k) {
    if (k != 'x') return true;
    ++refused;
    return false;
}

// A 17 x 42 framed window at the top left, 15 rows of 40 cells inside.
mem_handle list_window() {
    const mem_handle w = open_window(17, 42, 0, 0);
    fill_rect(w, 0, 16, 0, 41, cell(0x20 | 0x07 << 8));
    draw_frame(w, frame_single, 0x07);
    raise_window(w);
    return w;
}

constexpr uint8_t pick_highlight = 0x70;
constexpr uint8_t pick_normal = 0x17;

struct pick_case {
    const char* name;
    std::vector<key_code> keys;  // the last one ends the list
    int16_t result;
    int first_shown;  // the item on the first row when the list ended
    int lit_row;      // the row of the highlight before the last key
};

TEST(pick_list, scrolls_one_row_past_either_end_and_stops_at_the_ends) {
    std::vector<key_code> down14(14, key_down);
    auto then = [](std::vector<key_code> keys, std::initializer_list<key_code> more) {
        keys.insert(keys.end(), more);
        return keys;
    };
    const std::vector<pick_case> cases = {
        {"Enter on the first item", {key_enter}, 0, 0, 1},
        {"Up on item 0 does nothing", {key_up, key_up, key_enter}, 0, 0, 1},
        {"Down to the 15th row does not scroll", then(down14, {key_enter}), 14, 0, 15},
        {"Down on the 15th row scrolls one row", then(down14, {key_down, key_enter}), 15, 1, 15},
        {"Down on the last item does nothing", then(then(down14, {key_down, key_down, key_down, key_down, key_down}),
                                                    {key_down, key_down, key_down, key_enter}),
         19, 5, 15},
        {"Up past the top scrolls back", then(then(down14, {key_down, key_down}),
                                              {key_up, key_up, key_up, key_up, key_up, key_up, key_up, key_up, key_up,
                                               key_up, key_up, key_up, key_up, key_up, key_up, key_enter}),
         1, 1, 1},
        {"other keys are ignored", {key_right, 'a', key_pgdn, key_down, key_enter}, 1, 0, 2},
        {"Esc", {key_down, key_esc}, -1, 0, 2},
    };
    for (const pick_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_CHILD_PASSES([&c] {
            screen_with_status_and_keys();
            for (int i = 0; i < 20; ++i) pick_texts.push_back("item " + std::to_string(i));
            const mem_handle w = list_window();
            int16_t result = -9;
            int lit = -1;
            drive([&] {
                result = pick_list({1, 1, 15, 40, pick_highlight, pick_normal}, w, {nullptr, pick_text, nullptr}, 20);
            }, c.keys, [&](size_t i) {
                if (i + 1 != c.keys.size()) return;
                for (int y = 1; y <= 15; ++y)
                    if (attr_at(1, y) == pick_highlight) lit = y;
            });
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(lit, c.lit_row);
            for (int r = 0; r < 15; ++r) {
                const std::string want = "item " + std::to_string(c.first_shown + r);
                EXPECT_EQ(trimmed(screen_row(1 + r).substr(1, 40)), want) << "row " << 1 + r;
            }
            EXPECT_EQ(screen_row(16).substr(0, 3), "\xc0\xc4\xc4") << "the frame stays";
        });
    }
}

TEST(pick_list, a_filter_keeps_keys_away_the_notice_follows_the_highlight_and_an_absent_text_ends_the_drawing) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        for (int i = 0; i < 20; ++i) pick_texts.push_back("item " + std::to_string(i));
        absent_from = 3;
        const mem_handle w = list_window();
        int16_t result = -9;
        drive([&] {
            result = pick_list({1, 1, 15, 40, pick_highlight, pick_normal}, w, {refuse_x, pick_text, note_highlight},
                               20);
        }, {key_down, 'x', key_down, key_up, 'x', key_enter});
        EXPECT_EQ(result, 1);
        EXPECT_EQ(refused, 2);
        EXPECT_EQ(highlights, (std::vector<uint16_t>{0, 1, 2, 1}));
        EXPECT_EQ(trimmed(screen_row(3).substr(1, 40)), "item 2");
        EXPECT_EQ(trimmed(screen_row(4).substr(1, 40)), "") << "drawing stopped at the first absent text";
        EXPECT_EQ(trimmed(screen_row(15).substr(1, 40)), "");
    });
}

TEST(pick_list, fewer_items_than_rows_stop_at_the_last) {
    EXPECT_CHILD_PASSES([] {
        screen_with_status_and_keys();
        for (int i = 0; i < 4; ++i) pick_texts.push_back("item " + std::to_string(i));
        const mem_handle w = list_window();
        int16_t result = -9;
        drive([&] {
            result = pick_list({1, 1, 15, 40, pick_highlight, pick_normal}, w, {nullptr, pick_text, nullptr}, 4);
        }, {key_down, key_down, key_down, key_down, key_down, key_enter});
        EXPECT_EQ(result, 3);
        EXPECT_EQ(trimmed(screen_row(1).substr(1, 40)), "item 0");
        EXPECT_EQ(trimmed(screen_row(5).substr(1, 40)), "");
    });
}

}  // namespace
