#include "files/save.h"

#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "filelist/name_prompt.h"
#include "filelist/paths.h"
#include "fs/fs.h"
#include "keyboard/key_store.h"
#include "platform/files.h"
#include "platform/keys.h"
#include "screen/status_line.h"
#include "settings/settings.h"
#include "text/sheet.h"
#include "text/view.h"
#include "text/view_status.h"
#include "ui/message_box.h"

namespace {

constexpr char eof_mark = 0x1A;
constexpr size_t printer_setup_bytes = sizeof settings.printer_setup;  // written whole, zeros and all

// The I/O buffer of one call. Eight pages' worth: writing a large file in
// 8 KiB pieces costs half as much again as one write of it (the system call
// per piece, and a slower flush after many small writes); at 64 KiB the
// difference is gone.
constexpr size_t io_buffer_bytes = 8 * page_bytes;
struct page_buffer {
    std::unique_ptr<char[]> bytes{new char[io_buffer_bytes]};
    char* data() const { return bytes.get(); }
};

// How a file is to be written beyond its text.
struct write_options {
    bool printer = false;
    bool sync = false;                  // on the disk before it is closed
    const fs_status* like = nullptr;    // permission bits to give it
    bool carry_owner = false;           // and like's owner and group
};

// Runs a status call that must not show a box for a missing file, and says
// whether it failed for another reason (the box has then been shown).
template <typename F>
bool quiet_lookup(F call, bool* found) {
    const bool before = hard_error;
    hard_error = false;
    *found = call() != 0;
    const bool failed = !*found && hard_error;
    hard_error = before || failed;
    return !failed;
}

// Status of a name without following a link; false (after the box) when it
// cannot be had for a reason other than its absence.
bool lstat_quiet(const char* name, fs_status* st, bool* exists) {
    return quiet_lookup([&] { return fs_lstat(name, st); }, exists);
}

bool stat_quiet(const char* name, fs_status* st, bool* exists) {
    return quiet_lookup([&] { return fs_stat(name, st); }, exists);
}

// What a failed write leaves is removed, but never a device or a link that
// the name stood for.
void delete_written(const char* name) {
    fs_status st{};
    bool exists = false;
    if (lstat_quiet(name, &st, &exists) && exists && st.regular) fs_delete(name);
}

// The sheet's text into name: write_done, write_cannot_open or
// write_failed. The modified flag is left to the caller.
int16_t write_sheet(const sheet* s, const char* name, const write_options& o) {
    fs_handle h = -1;
    if (!fs_create(name, &h)) return write_cannot_open;
    // Owner and mode come before the text, so the text is never readable
    // by more people than the file it replaces.
    bool ok = true;
    if (o.like && o.carry_owner) ok = fs_chown(h, o.like->owner, o.like->group);
    if (ok && o.like) ok = fs_chmod(h, o.like->mode & 0777);
    if (ok && o.printer && settings.printer_setup[0]) ok = fs_write(h, settings.printer_setup, printer_setup_bytes);

    if (ok) {
        page_buffer page;
        char* buf = page.data();
        size_t fill = 0;
        // Fills the buffer and writes it only when full, so every write but
        // the last is a whole buffer; lines and line ends run across them.
        auto put = [&](const char* p, size_t n) {
            while (n > 0) {
                if (fill == io_buffer_bytes) {
                    if (!fs_write(h, buf, io_buffer_bytes)) return false;
                    fill = 0;
                }
                size_t k = io_buffer_bytes - fill < n ? io_buffer_bytes - fill : n;
                std::memcpy(buf + fill, p, k);
                fill += k;
                p += k;
                n -= k;
            }
            return true;
        };
        const bool crlf = o.printer || s->line_end == line_end_crlf;
        const char* end = crlf ? "\r\n" : "\n";
        const size_t end_len = crlf ? 2 : 1;
        for (uint32_t i = 0; ok && i < s->line_count; ++i) {
            std::string_view text = line_chars(line_at(s, i));
            ok = put(text.data(), text.size());
            if (ok && i + 1 < s->line_count) ok = put(end, end_len);
        }
        if (ok && write_eof) ok = put(&eof_mark, 1);
        if (ok && fill > 0) ok = fs_write(h, buf, static_cast<uint32_t>(fill));
    }
    // Writing clears set-user-ID and set-group-ID for all but root: those
    // bits come once the text is in.
    if (ok && o.like && (o.like->mode & 07000)) ok = fs_chmod(h, o.like->mode);
    if (ok && o.sync) ok = fs_sync(h);
    // A close can be the first to report a failed write (quotas, NFS).
    if (!fs_close(h)) ok = false;
    if (ok) return write_done;
    delete_written(name);
    return write_failed;
}

void report_write(int16_t result, const char* name) {
    if (result == write_cannot_open) show_message(msg_cannot_open_output, answer_cancel, name);
    if (result == write_failed) show_message(msg_write_error, answer_cancel, name);
}

// The changed sign follows the current view's sheet.
void show_changed() {
    if (cur_view) status_changed(sheet_at(view_of(cur_view)->sheet)->modified);
}

// Copies from in to out until the source ends, a write fails or Esc is
// typed (when allowed); the number of bytes copied, -1 when it stopped
// before the end.
int64_t copy_data(fs_handle in, fs_handle out, bool esc_allowed) {
    page_buffer page;
    char* buf = page.data();
    int64_t copied = 0;
    for (;;) {
        uint32_t got = fs_read(in, buf, io_buffer_bytes);
        if (got == 0) return copied;
        // Any other key taken here is dropped: the copy owns the keyboard.
        if (esc_allowed && key_pending() && read_key() == key_esc) return -1;
        if (!fs_write(out, buf, got)) return -1;
        copied += got;
    }
}

// The owner and group of a file can be given to a new file when the process
// is root, or owns the file and is in its group. Without that, a new file
// would change hands, and fs_chown would fail with a box.
bool owner_can_be_carried(const fs_status& st) { return process_can_give_owner(st.owner, st.group); }

bool same_directory(const char* a, const char* b) {
    size_t la = static_cast<size_t>(name_part(a) - a);
    size_t lb = static_cast<size_t>(name_part(b) - b);
    return la == lb && std::memcmp(a, b, la) == 0;
}

// A settings text field as a terminated string (a full field has no zero).
template <size_t n>
void pattern_text(const char (&field)[n], char (&out)[n + 1]) {
    size_t len = strnlen(field, n);
    std::memcpy(out, field, len);
    out[len] = 0;
}

// Writing the temporary file must not reach through it to another file:
// a link or a second name of some file is removed first.
void clear_temp_name(const char* temp) {
    fs_status st{};
    bool exists = false;
    if (!lstat_quiet(temp, &st, &exists) || !exists) return;
    if (st.symlink || (st.regular && st.links > 1)) fs_delete(temp);
}

// A copy: the source's bytes and last-write time; the source's permission
// bits for a new target, and with keep_private also for an old target of
// ours, so that it is never more readable than the source.
int16_t copy_bytes(const char* source, const char* target, bool esc_allowed, bool keep_private) {
    fs_status target_st{};
    bool target_exists = false;
    if (!lstat_quiet(target, &target_st, &target_exists)) return 0;
    const bool ours = process_acts_as_owner(target_st.owner);
    fs_handle in = -1, out = -1;
    fs_status st{};
    bool ok = false;
    if (fs_open(source, &in, open_read) && fs_create(target, &out) && fs_stat(source, &st)) {
        if (!target_exists || (keep_private && ours)) fs_chmod(out, st.mode & 0777);
        ok = copy_data(in, out, esc_allowed) == st.size;
    }
    if (in >= 0) fs_close(in);
    if (out >= 0) {
        if (ok) {
            uint16_t date = 0, time = 0;
            fs_pack_time(st.mtime, &date, &time);
            fs_set_time(out, date, time);
        }
        if (!fs_close(out)) ok = false;
        if (!ok) delete_written(target);
    }
    return ok ? 1 : 0;
}

// The old file's bytes kept under the backup name, the file itself staying
// where it is, so the name never goes without a file. A backup name that
// is the file's own or the temporary file's cannot be one.
bool make_backup(const char* file, const char* backup, const char* temp) {
    if (!backup[0] || std::strcmp(backup, file) == 0 || std::strcmp(backup, temp) == 0) return false;
    return copy_bytes(file, backup, false, true) != 0;
}

// The text of temp copied over the file itself, which keeps its inode and
// so its links, owner and mode. Neither file is removed on failure.
bool copy_in_place(const char* temp, const char* file) {
    fs_status st{};
    if (!fs_stat(temp, &st)) return false;
    fs_handle in = -1, out = -1;
    if (!fs_open(temp, &in, open_read)) return false;
    bool ok = fs_create(file, &out) != 0;
    if (ok) {
        ok = copy_data(in, out, false) == st.size;
        if (ok) ok = fs_sync(out);
        if (!fs_close(out)) ok = false;
    }
    fs_close(in);
    return ok;
}

}  // namespace

int16_t write_text_file(mem_handle sh, const char* name, bool printer) {
    sheet* s = sheet_at(sh);
    if (!name) name = s->file_name;
    write_options o;
    o.printer = printer;
    int16_t r = write_sheet(s, name, o);
    if (r == write_done && !printer) s->modified = 0;
    return r;
}

int16_t write_current_sheet(const char* name) {
    if (!name) name = current_sheet()->file_name;
    int16_t r = write_text_file(cur_sheet, name, false);
    show_changed();
    report_write(r, name);
    return r == write_done ? 1 : 0;
}

int16_t save_file(const char* name) {
    sheet* s = current_sheet();
    // Through a symbolic link to the file it stands for: the link stays,
    // and the temporary and backup files go beside the file.
    char file[path_size];
    if (!fs_readlink(name, file, sizeof file)) return 0;
    // A file the user may not write is never replaced, though a rename in
    // its directory could.
    if (!fs_writable(file)) return 0;
    fs_status st{};
    bool exists = false;
    if (!stat_quiet(file, &st, &exists)) return 0;
    // A device or a directory has no temporary file or backup: it is
    // written as it is, or refuses.
    if (exists && !st.regular) return write_current_sheet(file);

    const bool backups = settings.editor_flags & editor_backup;
    bool safe = settings.editor_flags & editor_safe_save;
    char pattern[sizeof settings.backup_spec + 1];
    char backup[path_size] = "";
    if (backups) {
        pattern_text(settings.backup_spec, pattern);
        // A name that does not fit (already reported) is a backup that
        // cannot be made.
        if (!apply_pattern(backup, sizeof backup, file, pattern)) backup[0] = 0;
    }
    char temp[path_size] = "";
    if (safe) {
        pattern_text(settings.temp_spec, pattern);
        if (!apply_pattern(temp, sizeof temp, file, pattern)) return 0;
        // A pattern that names the file itself leaves no temporary file.
        if (std::strcmp(temp, file) == 0) safe = false;
    }

    if (!safe) {
        bool backed_up = false;
        if (backups && exists) backed_up = make_backup(file, backup, "");
        if (backups && !backed_up &&
            show_message(msg_backup_failed, answer_continue | answer_cancel, backup) == answer_cancel)
            return 0;
        write_options o;
        o.sync = true;
        int16_t r = write_sheet(s, file, o);
        if (r == write_done) {
            s->modified = 0;
            show_changed();
            return 1;
        }
        report_write(r, file);
        // The writer removed what it had half written: the backup is the
        // previous text. A file that could not be opened is untouched.
        if (r == write_failed && backed_up) copy_file_guarded(backup, file);
        return 0;
    }

    // The rename would make another file of it when it has other names, or
    // an owner the new file cannot be given; a temporary file elsewhere
    // cannot be renamed onto it in one step. Then the text goes over the
    // file in place, once it is safe in the temporary file.
    const bool in_place =
        exists && (st.links > 1 || !owner_can_be_carried(st) || !same_directory(temp, file));
    clear_temp_name(temp);
    write_options o;
    o.sync = true;
    o.like = exists ? &st : nullptr;
    o.carry_owner = !in_place;
    int16_t r = write_sheet(s, temp, o);
    if (r != write_done) {
        report_write(r, temp);
        return 0;
    }
    if (backups && !make_backup(file, backup, temp)) show_message(msg_backup_failed, answer_continue, backup);
    if (in_place) {
        if (!copy_in_place(temp, file)) {
            show_message(msg_replace_failed, answer_cancel, temp);
            return 0;
        }
        fs_delete(temp);
    } else {
        if (!fs_move(temp, file)) {
            show_message(msg_replace_failed, answer_cancel, temp);
            return 0;
        }
        // The rename is only kept once the directory is on the disk; the
        // text is in the file either way.
        fs_sync_dir(file);
    }
    s->modified = 0;
    show_changed();
    return 1;
}

int16_t save_current() {
    const sheet* s = current_sheet();
    if (!s->file_name[0]) {
        show_message_plain(msg_no_file_name, answer_cancel);
        return 0;
    }
    char name[file_name_bytes];
    std::memcpy(name, s->file_name, sizeof name);
    return save_file(name);
}

int16_t save_as() {
    sheet* s = current_sheet();
    char name[file_name_bytes];
    std::memcpy(name, s->file_name, sizeof name);
    // Leaving the prompt is no failure: nothing was asked to be saved.
    if (!prompt_save_name(name, sizeof name, cur_dir)) return 1;
    // The sheet keeps the new name even when the save fails.
    std::memcpy(s->file_name, name, sizeof name);
    if (cur_view && view_of(cur_view)->sheet == cur_sheet) status_file_name();
    return save_file(name);
}

int16_t query_save(mem_handle vh) {
    const mem_handle sh = view_of(vh)->sheet;
    const sheet* s = sheet_at(sh);
    if ((s->sheet_flags & sheet_no_save) || !s->modified) return 1;
    int16_t answer = show_message(msg_unsaved_changes, answer_yes | answer_no | answer_cancel, s->file_name);
    if (answer == answer_no) return 1;
    if (answer != answer_yes) return 0;
    const mem_handle was = cur_sheet;
    cur_sheet = sh;
    // A named sheet is saved under its name; one without asks "Save:".
    int16_t saved = s->file_name[0] ? save_current() : save_as();
    cur_sheet = was;
    // Go on only with the text on disk: a failed save, or a prompt left
    // with Esc (which counts as success), keeps the editor with the text.
    return saved && !sheet_at(sh)->modified ? 1 : 0;
}

int16_t query_save_all() {
    mem_handle v = front_view;
    for (uint16_t i = 0; i < view_count && v; ++i) {
        if (!query_save(v)) return 0;
        v = view_of(v)->next;
    }
    return 1;
}

int16_t copy_file(const char* source, const char* target, bool esc_allowed) {
    return copy_bytes(source, target, esc_allowed, false);
}

int16_t copy_file_guarded(const char* source, const char* target) {
    if (std::strcmp(source, target) == 0) {
        show_message(msg_copy_to_itself, answer_abort, source);
        return 0;
    }
    return copy_file(source, target, true);
}

int16_t move_file(const char* source, const char* target) {
    if (fs_move(source, target)) return 1;
    if (!copy_file(source, target, false)) return 0;
    return remove_path(source);
}

int16_t remove_path(const char* name) {
    fs_status st{};
    bool exists = false;
    // unlink refuses a directory with an error of its own; go to the
    // directory call at once rather than show that error first.
    if (lstat_quiet(name, &st, &exists) && exists && st.directory) return fs_remove_dir(name);
    return fs_delete(name);
}
