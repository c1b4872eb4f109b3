#include "platform/tty.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/env.h"
#include "platform/key_decode.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace {

struct tty_state {
    int in_fd = 0;
    int out_fd = 1;
    bool from_dev_tty = false;
    termios saved{};
    // Also cleared inside a signal handler, through term_restore_async, hence the type. While it
    // is 0 a restore does nothing, so saved is not applied before tty_open_input has filled it.
    volatile sig_atomic_t raw_active = 0;
    int wake_read = -1;
    int wake_write = -1;
    key_decoder decoder;
    int esc_delay_ms = 25;
    bool console = false;
    bool numlock = false;
};

// Never destroyed: the keyboard thread reads into the decoder until the
// process is gone, and the exit handlers run while it still may.
tty_state& tty = *new tty_state;

// The keyboard modes the editor needs: every key as its bytes, at once, no
// echo, no signals from Ctrl-C/Ctrl-Z/Ctrl-\, no flow control, no CR/LF
// translation, 8-bit clean. Output is left untranslated too: the renderer
// positions the cursor itself and never sends a bare line feed.
termios raw_modes(const termios& t) {
    termios r = t;
    r.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | INPCK);
    r.c_oflag &= ~OPOST;
    r.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    r.c_cflag &= ~(CSIZE | PARENB);
    r.c_cflag |= CS8;
    // A read returns as soon as one byte is there; the waiting is timed by poll in tty_read_key
    // instead.
    r.c_cc[VMIN] = 1;
    r.c_cc[VTIME] = 0;
    return r;
}

void make_wake_pipe() {
    // Both opens call this; the second keeps the pipe the first one made.
    if (tty.wake_read >= 0) return;
    int fds[2];
    // Non-blocking at both ends: a handler must not hang on a full pipe, and draining ends when
    // the empty pipe makes read fail. If no pipe can be made, both ends stay -1 and only the
    // keyboard is polled.
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        tty.wake_read = fds[0];
        tty.wake_write = fds[1];
    }
}

void tty_wake() {
    if (tty.wake_write >= 0) {
        // This runs inside signal handlers, and the interrupted code may be about to look at
        // errno.
        int saved_errno = errno;
        char b = 1;
        ssize_t r = write(tty.wake_write, &b, 1);
        (void)r;  // a full pipe already wakes the reader
        errno = saved_errno;
    }
}

void drain_wake_pipe() {
    char buf[64];
    while (read(tty.wake_read, buf, sizeof buf) > 0) {
    }
}

int tty_open_output() {
    if (!isatty(tty.out_fd)) return errno ? errno : ENOTTY;
    make_wake_pipe();
    signals_install(term_restore_async, tty_wake);
    const char* term = env_get("TERM");
    int kb_type = 0;
    tty.console = (term && std::strcmp(term, "linux") == 0) ||
                  ioctl(tty.out_fd, KDGKBTYPE, &kb_type) == 0;
    return 0;
}

bool tty_screen_size(int16_t* rows, int16_t* cols) {
    winsize ws{};
    if (ioctl(tty.out_fd, TIOCGWINSZ, &ws) != 0) return false;
    if (ws.ws_row == 0 || ws.ws_col == 0) return false;
    *rows = static_cast<int16_t>(ws.ws_row > 32767 ? 32767 : ws.ws_row);
    *cols = static_cast<int16_t>(ws.ws_col > 32767 ? 32767 : ws.ws_col);
    return true;
}

// A request to end gives a terminal this long to take output again.
constexpr int stuck_output_ms = 500;

// The terminal can take output now or within ms milliseconds; waits that
// signals cut short go on until then.
bool output_room_within(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{tty.out_fd, POLLOUT, 0};
        int r = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (r > 0) return (p.revents & POLLOUT) != 0;
        if (r == 0 || errno != EINTR || left.count() <= 0) return false;
    }
}

void tty_write_output(const char* data, size_t len) {
    while (len > 0) {
        ssize_t n = write(tty.out_fd, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            // A terminal that takes no output must not keep the main thread
            // from a request to end, nor from ending: what it does not take
            // soon is dropped.
            if (terminate_pending() && !output_room_within(stuck_output_ms)) return;
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{tty.out_fd, POLLOUT, 0};
            poll(&p, 1, 1000);
        } else {
            return;  // the terminal is gone; nothing to show it on
        }
    }
}

bool tty_open_input() {
    if (tty.from_dev_tty) {
        int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        tty.in_fd = fd;
    }
    if (!isatty(tty.in_fd)) return false;
    if (tcgetattr(tty.in_fd, &tty.saved) != 0) return false;
    termios raw = raw_modes(tty.saved);
    if (tcsetattr(tty.in_fd, TCSANOW, &raw) != 0) return false;
    tty.raw_active = 1;

    decoder_options options;
    options.utf8 = term_utf8();
    const char* term = env_get("TERM");
    options.f11_f12_shifted = term && (std::strncmp(term, "rxvt", 4) == 0 || std::strcmp(term, "linux") == 0);
    decoder_init(tty.decoder, options);

    if (const char* delay = env_get("ESCDELAY")) {
        char* end = nullptr;
        long ms = std::strtol(delay, &end, 10);
        // Text without leading digits or a value out of range keeps the default: "50" gives 50,
        // while "abc" and "20000" leave 25.
        if (end != delay && ms >= 0 && ms <= 10000) tty.esc_delay_ms = static_cast<int>(ms);
    }
    make_wake_pipe();
    return true;
}

uint8_t shift_flags() {
    if (tty.console) {
        char leds = 0;
        if (ioctl(tty.in_fd, KDGKBLED, &leds) == 0) return (leds & LED_NUM) ? 0x20 : 0;
    }
    return tty.numlock ? 0x20 : 0;
}

key_event tty_read_key() {
    for (;;) {
        key_code k = 0;
        if (decoder_next(tty.decoder, &k)) return {read_status::key, k, shift_flags()};

        pollfd fds[2] = {{tty.in_fd, POLLIN, 0}, {tty.wake_read, POLLIN, 0}};
        // The Esc delay, or a paste's quiet time: a paste that lost its end
        // marker ends there, rather than taking every later key as text.
        int timeout = decoder_wait_ms(tty.decoder, tty.esc_delay_ms);
        int r = poll(fds, tty.wake_read >= 0 ? 2 : 1, timeout);
        if (r == 0) {
            decoder_wait_passed(tty.decoder);
            continue;
        }
        if (r < 0) {
            if (errno == EINTR) continue;  // the handler also wrote the wake pipe
            return {read_status::closed, 0, 0};
        }
        if (tty.wake_read >= 0 && (fds[1].revents & POLLIN)) {
            drain_wake_pipe();
            return {read_status::woken, 0, 0};
        }
        if (fds[0].revents & POLLIN) {
            uint8_t buf[4096];
            ssize_t n = read(tty.in_fd, buf, sizeof buf);
            if (n > 0) {
                decoder_feed(tty.decoder, buf, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return {read_status::closed, 0, 0};
        }
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) return {read_status::closed, 0, 0};
    }
}

void tty_flush_input() {
    if (tty.raw_active) tcflush(tty.in_fd, TCIFLUSH);
}

bool tty_set_numlock(bool on) {
    tty.numlock = on;
    if (!tty.console) return true;
    char leds = 0;
    if (ioctl(tty.in_fd, KDGKBLED, &leds) != 0) return true;  // not ours to set (a remote login)
    // KDSKBLED sets all the lights at once, so the others are carried over from the value just
    // read.
    leds = static_cast<char>(on ? (leds | LED_NUM) : (leds & ~LED_NUM));
    return ioctl(tty.in_fd, KDSKBLED, leds) == 0 || errno == EPERM || errno == EACCES;
}

void tty_restore_input() {
    if (tty.raw_active) {
        // Waiting for the output to drain can be cut short by a signal; the
        // modes still go back.
        if (tcsetattr(tty.in_fd, TCSADRAIN, &tty.saved) != 0 && errno == EINTR)
            tcsetattr(tty.in_fd, TCSANOW, &tty.saved);
        tty.raw_active = 0;
    }
}

void tty_resume_input() {
    if (!tty.raw_active) {
        termios raw = raw_modes(tty.saved);
        if (tcsetattr(tty.in_fd, TCSANOW, &raw) == 0) tty.raw_active = 1;
    }
}

bool tty_is_linux_console() { return tty.console; }

}  // namespace

platform_backend tty_backend() {
    platform_backend b{};
    b.open_output = tty_open_output;
    b.screen_size = tty_screen_size;
    b.write_output = tty_write_output;
    b.open_input = tty_open_input;
    b.read_key = tty_read_key;
    b.wake_reader = tty_wake;
    b.flush_input = tty_flush_input;
    b.set_numlock = tty_set_numlock;
    b.restore_input = tty_restore_input;
    b.resume_input = tty_resume_input;
    b.is_linux_console = tty_is_linux_console;
    b.main_waiting = nullptr;
    return b;
}

void tty_keyboard_from_dev_tty(bool on) { tty.from_dev_tty = on; }
