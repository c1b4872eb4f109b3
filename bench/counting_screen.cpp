#include "counting_screen.h"

#include <cstdlib>

#include "memory/page_heap.h"
#include "platform/backend.h"
#include "platform/video.h"
#include "screen/status_line.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

int16_t terminal_rows = 25;
int16_t terminal_cols = 80;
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

int64_t still_clock() { return 0; }

}  // namespace

void start_counting_screen(int16_t rows, int16_t cols) {
    setenv("LC_ALL", "C.UTF-8", 1);
    terminal_rows = rows;
    terminal_cols = cols;
    use_backend(counting_backend());
    heap_start();
    reset_text_model();
    reset_view_ring();
    reset_settings();
    screen = screen_record{};
    screen_init(screen);
    video_set_mono(false);
    video_set_clock(still_clock);
    screen_setup();
    status_open();
    video_flush();
}

uint64_t counted_bytes() { return sunk_bytes; }
