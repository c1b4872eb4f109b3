// The editor started for real against the test terminal: start-up, the
// quit path, the failures that end start-up, and the other ways out.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "frame/leaving.h"
#include "memory/page_heap.h"
#include "platform/backend.h"
#include "platform/key_decode.h"
#include "platform/keys.h"
#include "platform/signals.h"
#include "support/editor.h"

namespace {

TEST(startup, shows_a_framed_view_and_the_status_line_and_alt_x_puts_the_terminal_back) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        term_model m = terminal_snapshot();
        EXPECT_TRUE(m.alt_screen);
        EXPECT_TRUE(m.bracketed_paste);
        EXPECT_TRUE(m.meta_sends_escape);
        EXPECT_FALSE(m.cursor_visible);
        EXPECT_TRUE(terminal_raw());
        EXPECT_EQ(m.errors, "");

        // One view of layout 0 on an empty sheet: 24 rows, the current
        // view's double frame, colour set 8 (text 1E, border 17).
        EXPECT_EQ(model_row(m, 0), "\xc9" + std::string(78, '\xcd') + "\xbb");
        for (int y = 1; y < 23; ++y) ASSERT_EQ(model_row(m, y), "\xba" + std::string(78, ' ') + "\xba") << y;
        EXPECT_EQ(model_row(m, 23), "\xc8" + std::string(78, '\xcd') + "\xbc");
        EXPECT_EQ(model_cell(m, 0, 0) >> 8, 0x17);
        EXPECT_EQ(model_cell(m, 79, 12) >> 8, 0x17);
        EXPECT_TRUE(model_shows(m, 40, 12, uint16_t(' ' | 0x1E << 8)));
        EXPECT_EQ(model_cell(m, 1, 1) >> 8, 0x70) << "the cursor cell in the cursor colour";

        // The status line: auto-indent and insert mode on (the defaults),
        // the hint, line 1 and column 1.
        std::string status = "   \x14" + std::string(39, ' ') + "ESC=menus F1=Help" + "  R1      C1      I ";
        EXPECT_EQ(model_row(m, 24), status);
        for (int x = 0; x < 80; ++x) ASSERT_TRUE(model_shows(m, x, 24, uint16_t(uint8_t(status[x]) | 0x4E << 8))) << x;

        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
        m = terminal_snapshot();
        EXPECT_FALSE(m.alt_screen);
        EXPECT_FALSE(m.bracketed_paste);
        EXPECT_FALSE(m.meta_sends_escape);
        EXPECT_TRUE(m.cursor_visible);
        EXPECT_TRUE(m.auto_wrap);
        EXPECT_FALSE(terminal_raw());
        EXPECT_EQ(m.errors, "");
    });
}

TEST(startup, alt_x_typed_as_escape_and_x_quits) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        // x is not a hexadecimal digit, so the escape ends after 1b and two bytes are sent, Esc
        // and x.
        bytes("\x1bx");
        EXPECT_EQ(wait_exit(), 0);
    });
}

// The test terminal settles held bytes when its feed runs dry, as if the
// Esc delay had passed, but keeps no paste's quiet time. This reader does
// what the terminal's own does with the decoder: bytes, fed as key codes,
// go through a decoder of its own, and whenever nothing more has been fed
// the wait the decoder asks for passes, as it would at a real terminal.
key_event (*terminal_read)() = nullptr;
key_decoder byte_decoder;

key_event read_through_decoder() {
    for (;;) {
        key_code k = 0;
        if (decoder_next(byte_decoder, &k)) return {read_status::key, k, 0};
        if (terminal_feed_size() == 0 && decoder_wait_ms(byte_decoder, 25) >= 0) {
            decoder_wait_passed(byte_decoder);
            continue;
        }
        const key_event e = terminal_read();
        if (e.status != read_status::key) return e;
        const uint8_t b = uint8_t(e.code);
        decoder_feed(byte_decoder, &b, 1);
    }
}

void raw_bytes(std::string_view raw) {
    std::vector<key_code> codes;
    for (char c : raw) codes.push_back(uint8_t(c));
    feed_keys(codes.data(), codes.size());
    wait_idle();
}

TEST(startup, alt_x_quits_after_a_paste_that_lost_its_end_marker) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        decoder_init(byte_decoder, {});
        terminal_read = backend().read_key;
        backend().read_key = read_through_decoder;
        keys({0x1234});  // bound to nothing: the keyboard thread's read in progress returns

        raw_bytes("\x1b[200~abc");
        EXPECT_EQ(screen_row(1).substr(0, 5), "\xba" "abc ") << "the paste ended and was applied";
        raw_bytes("\x1bx");
        EXPECT_NE(screen_text().find("Save file?"), std::string::npos) << "Alt-X asks, as for any change";
        raw_bytes("n");
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(startup, keys_bound_to_nothing_are_ignored) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        uint64_t writes = terminal_writes();
        keys({key_f9, key_shift_tab, key_f11, key_paste_begin, key_paste_end, 0x1234});
        EXPECT_FALSE(editor_ended());
        EXPECT_EQ(terminal_writes(), writes) << "nothing changed, so nothing is written";
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(startup, a_burst_of_keys_and_garbage_is_survived) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        std::string burst;
        for (int i = 0; i < 6000; ++i) burst += static_cast<char>("ab\x1b[9;9;9Zq\xff\xc3"[i % 13]);
        bytes(burst);
        bytes("\x1b[1;");  // a truncated sequence, settled by the delay
        EXPECT_FALSE(editor_ended());
        keys({key_alt_x, 'n'});  // the typed text is not saved
        EXPECT_EQ(wait_exit(), 0);
    });
}

TEST(startup, alt_d_shows_the_user_screen_until_a_key_and_swallows_that_key) {
    EXPECT_CHILD_PASSES([] {
        start_editor();
        keys({key_alt_d});
        EXPECT_FALSE(terminal_snapshot().alt_screen) << "the user's screen shows";
        keys({key_alt_x});  // ends the display, is not acted upon
        EXPECT_FALSE(editor_ended());
        term_model m = terminal_snapshot();
        EXPECT_TRUE(m.alt_screen);
        EXPECT_EQ(model_cell(m, 0, 0), 0x17C9) << "the editor's screen is repainted";
        keys({key_alt_x});
        EXPECT_EQ(wait_exit(), 0);
    });
}

struct start_failure {
    const char* name;
    test_terminal_options terminal;
    const char* message;
    int status;
};

// GoogleTest prints a parameter through this; without it the struct would come out as raw bytes.
void PrintTo(const start_failure& f, std::ostream* os) { *os << f.name; }

class start_failures : public testing::TestWithParam<start_failure> {};

TEST_P(start_failures, print_the_report_after_the_terminal_is_back) {
    const start_failure& f = GetParam();
    child_result r = run_child([&f] {
        editor_config c;
        c.terminal = f.terminal;
        // Set after the copy above, which would otherwise overwrite it.
        c.terminal.report_restore = true;
        start_editor(c);
        wait_exit();
    });
    EXPECT_EQ(r.exit_status, f.status);
    std::string report = std::string(" \nA critical error occurred!\n\n Please report this to Zelvo support\n ") +
                         f.message + "       " + std::to_string(f.status) + "\n\n";
    EXPECT_NE(r.out.find(report), std::string::npos) << r.out;
    // The report follows the terminal's restoration, never precedes it.
    EXPECT_NE(r.err.find("restored: normal screen, cooked input"), std::string::npos) << r.err;
}

// The function at the end names each case after its name field, so these must be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    all, start_failures,
    testing::Values(start_failure{"not_a_terminal", {.not_a_terminal = true}, "Unknown VIDEO adapter", 25},
                    start_failure{"no_size", {.rows = 0, .cols = 0}, "Unknown VIDEO mode", 22},
                    start_failure{"no_columns", {.rows = 25, .cols = 0}, "Unknown VIDEO mode", 22},
                    start_failure{"keyboard", {.keyboard_fails = true}, "Failed to setup Keyboard", 23}),
    [](const testing::TestParamInfo<start_failure>& info) { return info.param.name; });

// The smallest screen holds a framed view of one text row and column and
// the status line; anything smaller is refused with the report, and no size
// crashes (one row used to open a window of height 0).
TEST(startup, every_small_screen_starts_or_is_refused_with_the_report) {
    struct size_case {
        int16_t cols;
        int16_t rows;
        bool starts;
    };
    const size_case cases[] = {
        {1, 1, false},   {2, 1, false},   {3, 1, false},  {1, 2, false},  {2, 2, false},  {3, 2, false},
        {1, 3, false},   {2, 3, false},   {3, 3, false},  {40, 1, false}, {40, 2, false}, {40, 3, false},
        {40, 4, true},   {80, 1, false},  {80, 2, false}, {80, 3, false}, {80, 4, true},  {200, 1, false},
        {200, 2, false}, {200, 3, false}, {200, 4, true}, {2, 4, false},  {3, 4, true},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        child_result r = run_child([&c] {
            editor_config config;
            config.terminal.rows = c.rows;
            config.terminal.cols = c.cols;
            config.terminal.report_restore = true;
            start_editor(config);
            if (!c.starts) {
                wait_exit();
                return;
            }
            EXPECT_FALSE(editor_ended());
            EXPECT_TRUE(terminal_snapshot().alt_screen);
            keys({key_alt_x});
            EXPECT_EQ(wait_exit(), 0);
        });
        EXPECT_EQ(r.signal, 0);
        if (c.starts) {
            EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        } else {
            EXPECT_EQ(r.exit_status, EINVAL);
            EXPECT_NE(r.out.find(" Unknown VIDEO mode       22\n"), std::string::npos) << r.out;
            EXPECT_NE(r.err.find("restored: normal screen, cooked input"), std::string::npos) << r.err;
        }
    }
}

TEST(startup, help_and_version_are_answered_without_touching_the_terminal) {
    for (const char* option : {"--help", "--version"}) {
        child_result r = run_child([option] {
            editor_config c;
            c.args = {"a.c", option};
            start_editor(c);
            EXPECT_EQ(wait_exit(), 0);
            EXPECT_EQ(terminal_snapshot().bytes, 0u);
        });
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        // The third character tells the two options apart: h for --help, v for --version.
        EXPECT_NE(r.out.find(option[2] == 'h' ? "Usage: tov" : "tov "), std::string::npos) << r.out;
    }
}

TEST(leaving, a_terminate_signal_saves_then_ends_by_that_signal) {
    child_result r = run_child([] {
        start_editor();
        // write goes straight to the descriptor; text left in a stdio buffer would be lost when
        // the signal kills the process.
        emergency_save_hook = [] { (void)!write(1, "saved\n", 6); };
        post_signal(signal_request::terminate, SIGTERM);
        wait_exit();
    });
    EXPECT_EQ(r.signal, SIGTERM);
    EXPECT_EQ(r.out, "saved\n");
}

TEST(leaving, the_terminal_hanging_up_ends_the_editor) {
    child_result r = run_child([] {
        start_editor();
        emergency_save_hook = [] { (void)!write(1, "saved\n", 6); };
        feed_close();
        wait_exit();
    });
    EXPECT_EQ(r.signal, SIGHUP);
    EXPECT_EQ(r.out, "saved\n");
}

TEST(leaving, the_page_limit_saves_and_ends_with_status_23) {
    child_result r = run_child([] {
        // With a table of 40 at most 38 pages can be handed out, so the 100 calls below must run
        // into the limit even if the editor had taken none.
        heap_page_table_size = 40;
        start_editor();
        emergency_save_hook = [] { (void)!write(1, "saved\n", 6); };
        // The main thread sleeps in the key read; take pages until none is left.
        for (int i = 0; i < 100; ++i) get_page();
        // get_page does not return once the limit is met, so reaching this line is itself the
        // failure.
        ADD_FAILURE() << "the page limit was not reached";
    });
    EXPECT_EQ(r.exit_status, 23);
    EXPECT_EQ(r.out, "saved\n");
    EXPECT_NE(r.err.find("page limit"), std::string::npos) << r.err;
}

}  // namespace
