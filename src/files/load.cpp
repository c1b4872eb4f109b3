#include "files/load.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include "filelist/name_prompt.h"
#include "filelist/paths.h"
#include "files/save.h"
#include "fs/fs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "screen/status_line.h"
#include "settings/settings.h"
#include "text/sheet.h"
#include "text/undo.h"
#include "text/view.h"
#include "text/view_status.h"
#include "ui/message_box.h"

namespace {

// The line counter on the status line while a file loads, at most every
// 50 ms: a person cannot read it more often, and showing it every tenth
// line took about a tenth of a large file's load.
constexpr int64_t progress_show_ms = 50;

void show_load_progress(uint32_t line) {
    static int64_t shown_at = -progress_show_ms;  // the clock starts at 0 or later
    const int64_t now = coarse_clock_ms();
    if (now - shown_at < progress_show_ms) return;
    shown_at = now;
    status_row(line);
}

}  // namespace

void (*load_progress)(uint32_t line) = show_load_progress;
int16_t (*load_warning)(int16_t group, int16_t code, int16_t answers) = show_message_plain;

namespace {

constexpr uint8_t cr = 0x0D;
constexpr uint8_t lf = 0x0A;
constexpr uint8_t eof_char = 0x1A;

// Each read lands at the file position's offset within this many bytes.
constexpr uint32_t read_alignment = 64;

// Progress is reported only on sheets this long, every so many lines (the
// status line shows it more rarely still).
constexpr uint32_t progress_from = 100;
constexpr uint32_t progress_every = 10;

// A record keeps 5 bytes of room for typing, within the largest block.
constexpr int16_t record_room = 5;

// How a line ended.
enum class line_stop : uint8_t { lf, cr, cut, end };

// The read buffer: it holds the unfinished current line followed by the
// bytes not yet taken. Reads of 64 KiB rather than one 8 KiB heap page
// take about a sixth off a load; one load runs at a time, so one buffer
// serves them all.
alignas(read_alignment) uint8_t read_buffer[load_buffer_bytes];

// The longest line taken (max_line_length + 1 characters, the last one
// given back), moved to its aligned place, leaves room to read behind it.
static_assert(max_line_length + 1 + read_alignment < int32_t(load_buffer_bytes) / 2);

// The state of one load: [start, pos) of the buffer is taken, [pos, end)
// waits.
struct text_reader {
    fs_handle file = -1;
    const char* name = "";  // for the error box
    uint8_t* buf = nullptr;
    uint32_t start = 0;
    uint32_t pos = 0;
    uint32_t end = 0;
    uint64_t offset = 0;  // bytes read from the file so far
    uint64_t size = 0;    // the file's size when it is a regular file, else 0
    bool at_end = false;
    bool read_failed = false;  // a read the user gave up on
};

struct load_report {
    bool lines_cut = false;
    bool seen_crlf = false;
    bool seen_lf = false;
    bool seen_cr = false;
    bool first_is_crlf = false;
    bool any_end = false;
};

void note_line_end(load_report& r, line_stop kind, bool crlf) {
    if (!r.any_end) {
        r.any_end = true;
        r.first_is_crlf = crlf;
    }
    if (crlf)
        r.seen_crlf = true;
    else if (kind == line_stop::lf)
        r.seen_lf = true;
    else
        r.seen_cr = true;
}

bool mixed_line_ends(const load_report& r) { return r.seen_cr || (r.seen_crlf && r.seen_lf); }

// One read with the error box and its retry; 0 at the end of the file and
// when the user gave up (read_failed), which then ends the file too.
// (fs_read gives 0 for both and could not tell them apart.)
uint32_t read_some(text_reader& t, uint8_t* to, uint32_t n) {
    for (;;) {
        const ssize_t got = sys_read(t.file, to, n);
        if (got >= 0) return uint32_t(got);
        if (!fs_error(errno, t.name)) {
            t.read_failed = true;
            return 0;
        }
    }
}

// Every byte of the file still to come but its line ends goes into a
// record, and a record takes 11 bytes more than its text: the rest of the
// file needs at least as many bytes of pages as it has, less the page
// being filled. Told so, the heap can make its pages ready together.
void expect_pages(const text_reader& t) {
    if (t.size <= t.offset) return;
    const uint64_t pages = (t.size - t.offset + (t.end - t.start)) / page_bytes;
    if (pages > 1) heap_expect_pages(uint32_t(std::min<uint64_t>(pages - 1, UINT32_MAX)));
}

// Moves the unfinished line to the front and reads behind it. The line
// goes where the read then lands at the file position's own offset within
// 64 bytes: on some processors the kernel's copy runs up to three times
// slower into a buffer that is not so aligned with the file.
void refill(text_reader& t) {
    const uint32_t length = t.end - t.start;
    const uint32_t to = uint32_t(t.offset - length) % read_alignment;
    if (t.start != to) {
        std::memmove(t.buf + to, t.buf + t.start, length);
        t.pos = t.pos - t.start + to;
        t.start = to;
        t.end = to + length;
    }
    const uint32_t got = read_some(t, t.buf + t.end, load_buffer_bytes - t.end);
    if (got == 0) {
        t.at_end = true;
    } else {
        t.end += got;
        t.offset += got;
    }
    expect_pages(t);
}

// The first LF, CR or (with write_eof) 0x1A in buf[from, to); `to` if none.
// A line is a few dozen bytes: one pass looking for all the bytes that end
// one, 32 bytes a step, is several times faster than a memchr for each.
#if defined(__SSE2__)
[[gnu::always_inline]] inline uint32_t find_special(const uint8_t* buf, uint32_t from, uint32_t to) {
    // Without write_eof the third byte looked for is another LF.
    const char third = char(write_eof ? eof_char : lf);
    const __m128i lfs = _mm_set1_epi8(char(lf));
    const __m128i crs = _mm_set1_epi8(char(cr));
    const __m128i thirds = _mm_set1_epi8(third);
    auto hits = [&](uint32_t at) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + at));
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(b, lfs), _mm_cmpeq_epi8(b, crs)),
                                       _mm_cmpeq_epi8(b, thirds));
        return uint32_t(_mm_movemask_epi8(m));
    };
    uint32_t i = from;
    for (; to - i >= 32; i += 32)
        if (const uint32_t m = hits(i) | hits(i + 16) << 16) return i + uint32_t(std::countr_zero(m));
    if (to - i >= 16) {
        if (const uint32_t m = hits(i)) return i + uint32_t(std::countr_zero(m));
        i += 16;
    }
    for (; i < to; ++i)
        if (buf[i] == lf || buf[i] == cr || buf[i] == uint8_t(third)) return i;
    return to;
}
#else
// 16 bytes compared at once with the compiler's vector extension.
using byte_block = uint8_t __attribute__((vector_size(16)));
using word_pair = uint64_t __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "the first match is the lowest set byte");

[[gnu::always_inline]] inline uint32_t find_special(const uint8_t* buf, uint32_t from, uint32_t to) {
    const uint8_t third = write_eof ? eof_char : lf;
    const byte_block lfs = byte_block{} + lf;
    const byte_block crs = byte_block{} + cr;
    const byte_block thirds = byte_block{} + third;
    uint32_t i = from;
    for (; to - i >= 16; i += 16) {
        byte_block b;
        std::memcpy(&b, buf + i, sizeof b);
        const auto hits = word_pair((b == lfs) | (b == crs) | (b == thirds));
        if (hits[0] != 0) return i + uint32_t(std::countr_zero(hits[0])) / 8;
        if (hits[1] != 0) return i + 8 + uint32_t(std::countr_zero(hits[1])) / 8;
    }
    for (; i < to; ++i)
        if (buf[i] == lf || buf[i] == cr || buf[i] == third) return i;
    return to;
}
#endif

// Takes the next line: its text is [start, *text_end). For lf and cr, pos
// is left on the line-end byte; for cut, on the character given back.
line_stop take_line(text_reader& t, uint32_t* text_end) {
    for (;;) {
        // The character after the longest line is taken only to be given
        // back, unless it ends the line.
        const uint32_t limit = t.start + uint32_t(max_line_length);
        const uint32_t scan_to = std::min(t.end, limit + 1);
        if (t.pos < scan_to) {
            const uint32_t e = find_special(t.buf, t.pos, scan_to);
            if (e < scan_to) {
                *text_end = e;
                t.pos = e;
                const uint8_t c = t.buf[e];
                if (c == lf) return line_stop::lf;
                if (c == cr) return line_stop::cr;
                // 0x1A with write_eof: nothing after it is read.
                t.end = e;
                t.at_end = true;
                return line_stop::end;
            }
            t.pos = scan_to;
        }
        if (scan_to == limit + 1) {
            *text_end = limit;
            t.pos = limit;
            return line_stop::cut;
        }
        if (!t.at_end) refill(t);
        if (t.at_end && t.pos == t.end) {
            *text_end = t.end;
            return line_stop::end;
        }
    }
}

// After a CR: an LF right behind it belongs to it; anything else begins
// the next line (a 0x1A with write_eof ends the file). True for CR LF.
bool finish_cr(text_reader& t) {
    t.start = ++t.pos;
    if (t.pos == t.end && !t.at_end) refill(t);
    if (t.pos == t.end) return false;
    const uint8_t c = t.buf[t.pos];
    if (c == lf) {
        t.start = ++t.pos;
        return true;
    }
    if (write_eof && c == eof_char) {
        t.end = t.pos;
        t.at_end = true;
    }
    return false;
}

// A line's text into its record. Out of line on purpose: knowing the
// length to be at most a record's, the compiler would copy inline with a
// `rep movs`, which is slow to start on lines of a few dozen bytes.
[[gnu::noinline]] void copy_text(char* to, const uint8_t* from, uint32_t n) {
    std::memcpy(to, from, n);
}

// Appends lines to a sheet, keeping the line block being filled at hand.
struct line_appender {
    sheet* s;
    mem_handle* block = nullptr;
    uint32_t block_number = UINT32_MAX;

    void add(const uint8_t* text, uint32_t length) {
        const auto len = int16_t(length);
        const auto capacity = int16_t(std::min<int32_t>(len + record_room, max_line_length));
        mem_handle h = 0;
        auto* l = static_cast<line*>(bulk_alloc(uint16_t(sizeof(line) + capacity), &h));
        l->length = len;
        l->capacity = capacity;
        copy_text(line_text(l), text, length);
        const uint32_t n = s->line_count;
        if (n / lines_per_block == block_number) {
            block[n % lines_per_block] = h;
        } else {
            set_line_handle(s, n, h);  // takes the block when it is missing
            block_number = n / lines_per_block;
            block = static_cast<mem_handle*>(deref(s->blocks[block_number]));
        }
        s->line_count = n + 1;
    }
};

// The lines of an open file into the sheet, as load_text_file describes;
// the file is closed. false when a read failed for good.
bool read_lines(sheet* s, fs_handle file, const char* name) {
    text_reader t;
    t.file = file;
    t.name = name;
    t.buf = read_buffer;
    struct stat st;
    if (sys_fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) t.size = uint64_t(st.st_size);
    // What the history recorded is not the text once lines come in unrecorded.
    undo_forget(s);

    if (s->line_count > 0 && line_length(s, s->line_count - 1) == 0) {
        heap_free(line_handle(s, s->line_count - 1));
        --s->line_count;
    }
    const bool whole_text = s->line_count == 0;

    line_appender lines{s};
    load_report report;
    bool too_many = false;
    uint32_t progress = 0;
    // Stores [t.start, end) as the next line and shows the progress.
    auto store = [&](uint32_t end) {
        const uint32_t number = s->line_count;
        lines.add(t.buf + t.start, end - t.start);
        if (number >= progress_from && ++progress == progress_every) {
            progress = 0;
            load_progress(number);
        }
    };
    bulk_start(s->chain);
    for (;;) {
        // Lines that end in LF or CR LF inside the buffer, within the
        // length limit, go straight in: nearly every line of a text file.
        while (s->line_count < max_lines) {
            const uint32_t scan_to = std::min(t.end, t.start + uint32_t(max_line_length) + 1);
            const uint32_t e = find_special(t.buf, t.pos, scan_to);
            // Where take_line goes on when this loop stops: nothing before
            // e is looked at again.
            t.pos = e;
            if (e == scan_to) break;
            uint32_t next = e + 1;
            const bool crlf = t.buf[e] == cr;
            if (crlf) {
                if (next == t.end || t.buf[next] != lf) break;
                ++next;
            } else if (t.buf[e] != lf) {
                break;
            }
            store(e);
            note_line_end(report, line_stop::lf, crlf);
            t.start = t.pos = next;
        }
        uint32_t text_end = 0;
        const line_stop stop = take_line(t, &text_end);
        if (s->line_count >= max_lines) {
            too_many = true;
            break;
        }
        store(text_end);
        if (stop == line_stop::end) {
            if (text_end == t.start) break;
            t.start = t.pos;
        } else if (stop == line_stop::lf) {
            note_line_end(report, stop, false);
            t.start = ++t.pos;
        } else if (stop == line_stop::cr) {
            note_line_end(report, stop, finish_cr(t));
        } else {
            report.lines_cut = true;
            t.start = t.pos;
        }
    }
    bulk_end();
    fs_close(file);

    if (whole_text) s->line_end = report.any_end && report.first_is_crlf ? line_end_crlf : line_end_lf;
    if (too_many) {
        // A save over that file would drop the lines not read: it asks.
        s->sheet_flags |= sheet_cut;
        if (std::strlen(name) >= sizeof s->cut_name) name = "";
        std::strcpy(s->cut_name, name);
    }
    // After a failed read the user has been told enough, and the text is
    // not the file's.
    if (t.read_failed) return false;
    auto warn = [](message_id m) { load_warning(m.group, m.code, answer_abort); };
    if (too_many) warn(msg_too_many_lines);
    if (report.lines_cut) warn(msg_long_lines_split);
    if (mixed_line_ends(report)) warn(msg_mixed_line_ends);
    return true;
}

// Empties the sheet for a load into it: no text, and no longer a part of
// any file.
void clear_for_load(mem_handle sh) {
    clear_sheet(sh);
    sheet_at(sh)->sheet_flags &= uint16_t(~sheet_cut);
}

// A name that does not fit is refused, never cut: a cut path names
// another file.
bool copy_name(char* dest, size_t size, const char* name) {
    const size_t len = std::strlen(name);
    if (len >= size) {
        show_message(msg_name_too_long, answer_continue, name);
        return false;
    }
    std::memcpy(dest, name, len + 1);
    return true;
}

}  // namespace

int16_t load_text_file(mem_handle sh, const char* name, bool set_name) {
    sheet* s = sheet_at(sh);
    if (set_name && !copy_name(s->file_name, sizeof s->file_name, name)) return 0;
    fs_handle file = -1;
    if (!fs_open(name, &file, open_read)) return 0;
    return read_lines(s, file, name) ? 1 : 0;
}

int16_t load_into_view(const char* name) {
    if (cur_view == 0) return 0;
    if (!query_save(cur_view)) return 0;
    char path[path_size];
    if (name == nullptr) {
        // No name given: the "Load:" prompt asks, starting at "*.*".
        if (!prompt_load_name("*.*", path, sizeof path, cur_dir)) return 0;
    } else {
        // A given name with wildcards would open the filelist, which is
        // not there yet.
        if (name[0] == 0) return 0;
        if (!copy_name(path, sizeof path, name)) return 0;
        if (!full_path(path, sizeof path, cur_dir)) return 0;
        if (has_wildcard(path)) return 0;
    }

    const mem_handle sh = view_of(cur_view)->sheet;
    clear_for_load(sh);
    hard_error = false;
    const int16_t loaded = load_text_file(sh, path, true);
    if (loaded) {
        status_update();
        return 1;
    }
    // A file that exists but could not be read, wholly or in part, must
    // not be saved over under its name: the sheet stays empty and unnamed.
    if (hard_error) {
        clear_for_load(sh);
        give_empty_line(sheet_at(sh));
        status_update();
        return 0;
    }
    // Not found: a new file under the name.
    give_empty_line(sheet_at(sh));
    status_update();
    return 1;
}

int16_t open_file_view(const char* name, bool reload) {
    if (name == nullptr) return 0;
    std::vector<char> path(std::max(path_size, std::strlen(name) + 1));
    std::strcpy(path.data(), name);
    if (!full_path(path.data(), path.size(), cur_dir)) return 0;
    char ext[sizeof settings.def_extension + 1] = {};
    std::memcpy(ext, settings.def_extension, sizeof settings.def_extension);
    if (ext[0] != 0) apply_default_extension(path.data(), path.size(), ext);

    if (const mem_handle v = find_view(path.data())) {
        set_current_view(v);
        bring_view_to_front();
        if (!reload) return 1;
        return load_into_view(path.data());
    }
    new_current_sheet();
    new_view(0);
    if (load_into_view(path.data())) return 1;
    close_view();
    return 0;
}

int16_t load_stdin_sheet() {
    const mem_handle sh = new_current_sheet();
    new_view(0);
    sheet* s = sheet_at(sh);
    // A terminal is the keyboard, not text: only a pipe or a file is read.
    if (!stdin_is_terminal()) read_lines(s, 0, "-");
    s->modified = 1;
    status_update();
    return 1;
}
