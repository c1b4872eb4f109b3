#include "platform/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/backend.h"
#include "platform/env.h"
#include "platform/video.h"

namespace {
volatile sig_atomic_t screen_entered = 0;
bool utf8 = true;

void sink(const char* data, size_t len) { backend().write_output(data, len); }

// GNU screen erases in the default colours unless told "defbce on", which
// cannot be asked; inside it (and not in a tmux within it) nothing erased
// is trusted to show a background.
bool erases_in_background() {
    const char* term = env_get("TERM");
    const bool screen_term = term && std::string_view(term).starts_with("screen");
    return !(env_get("STY") && screen_term && !env_get("TMUX"));
}
}  // namespace

int term_open(int16_t* rows, int16_t* cols, bool* size_failed) {
    *size_failed = false;
    if (int err = backend().open_output()) return err;
    // screen_size can fail without setting errno, as for a window of zero rows; clearing it keeps
    // a stale code from being returned, and EINVAL is used instead.
    errno = 0;
    if (!backend().screen_size(rows, cols)) {
        *size_failed = true;
        return errno ? errno : EINVAL;
    }
    utf8 = locale_is_utf8();
    video_options options;
    options.utf8 = utf8;
    options.linux_console = backend().is_linux_console();
    options.bce = erases_in_background();
    options.sink = sink;
    video_open(*rows, *cols, options);
    return 0;
}

void term_enter_screen() {
    video_enter();
    screen_entered = 1;
}

void term_leave_screen() {
    if (screen_entered) {
        // video_leave drops changes still waiting, so they go out first.
        video_flush();
        video_leave();
        screen_entered = 0;
    }
}

void term_restore() {
    term_leave_screen();
    backend().restore_input();
}

void term_restore_async() {
    if (screen_entered) {
        size_t len = 0;
        const char* bytes = video_leave_bytes(&len);
        backend().write_output(bytes, len);
        screen_entered = 0;
    }
    backend().restore_input();
}

void term_resume() {
    backend().resume_input();
    if (!screen_entered) term_enter_screen();
    // Needed when the screen was still marked as entered: without it the flush would send only
    // noted changes.
    video_invalidate();
    video_flush();
}

bool term_screen_active() { return screen_entered != 0; }

bool term_utf8() { return utf8; }

void term_beep() {
    // Only the editor's own screen rings; before start-up or after the
    // terminal was given back there is nobody to hear it.
    if (!term_screen_active()) return;
    static const char bell = '\a';
    backend().write_output(&bell, 1);
}

void term_abandon(int status, const char* text) {
    term_restore();
    if (write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nothing is left to tell it to.
    }
    _exit(status);
}
