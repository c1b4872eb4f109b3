/*
 * Backs the screen with a platform table whose output callback adds up the lengths and drops the
 * text, and whose size callback answers from variables set at each start.
 */
#include "counting_screen.h"

#include "platform/backend.h"
#include "platform/video.h"
#include "support/modal.h"

namespace {

int16_t terminal_rows = 25;
int16_t terminal_cols = 80;
// Runs on across restarts, so a caller subtracts a reading taken beforehand.
uint64_t sunk_bytes = 0;

platform_backend counting_backend() {
    platform_backend b{};
    b.open_output = [] { return 0; };
    b.screen_size = [](int16_t* rows, int16_t* cols) {
        *rows = terminal_rows;
        *cols = terminal_cols;
        return true;
    };
    b.write_output = [](const char*, size_t len) { sunk_bytes += len; };
    b.open_input = [] { return true; };
    b.read_key = [] { return key_event{read_status::closed, 0, 0}; };
    b.wake_reader = [] {};
    b.flush_input = [] {};
    b.set_numlock = [](bool) { return true; };
    b.restore_input = [] {};
    b.resume_input = [] {};
    b.is_linux_console = [] { return false; };
    b.main_waiting = nullptr;
    return b;
}

// Two readings differ by 0, so time measured with it never advances.
int64_t still_clock() { return 0; }

}  // namespace

void start_counting_screen(int16_t rows, int16_t cols) {
    // Stored before the backend goes in, because its screen_size callback reads these two.
    terminal_rows = rows;
    terminal_cols = cols;
    use_backend(counting_backend());
    video_set_clock(still_clock);  // before the set-up draws: nothing flushes early
    fresh_screen_with_status();
}

uint64_t counted_bytes() { return sunk_bytes; }
