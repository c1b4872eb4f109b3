#include "files/save.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    bool remove_on_failure = true;      // what a failed write leaves is removed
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

// The sheet's text into the open file, which is closed; true when all of
// it is there. The modified flag is left to the caller.
bool write_into(const sheet* s, fs_handle h, const write_options& o) {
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
    return ok;
}

// The sheet's text into name: write_done, write_cannot_open or
// write_failed (what was written is removed, unless the options keep it).
int16_t write_sheet(const sheet* s, const char* name, const write_options& o) {
    fs_handle h = -1;
    if (!fs_create(name, &h)) return write_cannot_open;
    if (write_into(s, h, o)) return write_done;
    if (o.remove_on_failure) delete_written(name);
    return write_failed;
}

// The files a save makes for itself are new ones: the name a pattern
// gives, or when something has that name already (the user's own file, a
// link), the same name with 1, 2, ... added. So a save never opens an
// existing file for writing but the file it saves.
constexpr int max_fresh_names = 1000;

// Creates the first free one of base, base1, base2, ...; its name goes
// into chosen. false after the box when none can be made.
bool create_fresh(const char* base, char (&chosen)[path_size], fs_handle* h) {
    for (;;) {
        for (int n = 0; n < max_fresh_names; ++n) {
            const int len = n == 0 ? std::snprintf(chosen, sizeof chosen, "%s", base)
                                   : std::snprintf(chosen, sizeof chosen, "%s%d", base, n);
            if (len < 0 || size_t(len) > max_path_length) {
                fs_error(ENAMETOOLONG, base);
                return false;
            }
            bool taken = false;
            if (fs_create_new(chosen, h, &taken)) return true;
            if (!taken) return false;
        }
        std::snprintf(chosen, sizeof chosen, "%s", base);
        if (!fs_error(EEXIST, base)) return false;
    }
}

void report_write(int16_t result, const char* name) {
    if (result == write_cannot_open) show_message(msg_cannot_open_output, answer_cancel, name);
    if (result == write_failed) show_message(msg_write_error, answer_cancel, name);
}

// After the box of a step before any writing (the name, the permission,
// the status): the user hears that nothing was saved, as after a failed
// write. 0, the save's result.
int16_t not_saved(const char* name) {
    report_write(write_cannot_open, name);
    return 0;
}

// The changed sign follows the current view's sheet.
void show_changed() {
    if (!cur_view) return;
    const sheet* s = sheet_at(view_of(cur_view)->sheet);
    status_changed(s->modified);
    status_cut(s->sheet_flags & sheet_cut ? 1 : 0);
}

// Whether the target (as named, and the file it stands for) is the file a
// load of the sheet stopped short of the end of.
bool names_cut_file(const sheet* s, const char* name, const char* file) {
    if (!(s->sheet_flags & sheet_cut) || !s->cut_name[0]) return false;
    if (std::strcmp(name, s->cut_name) == 0 || std::strcmp(file, s->cut_name) == 0) return true;
    char cut_file[path_size];
    return fs_readlink(s->cut_name, cut_file, sizeof cut_file) && std::strcmp(cut_file, file) == 0;
}

// The save is done: the sheet is as its file; saved over the file it was
// cut from, that file now holds all the sheet has.
int16_t saved(sheet* s, bool over_cut_file) {
    s->modified = 0;
    if (over_cut_file) s->sheet_flags &= uint16_t(~sheet_cut);
    show_changed();
    return 1;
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

// A copy: the source's bytes and last-write time, and the source's
// permission bits for a new target.
int16_t copy_bytes(const char* source, const char* target, bool esc_allowed) {
    fs_status target_st{};
    bool target_exists = false;
    if (!lstat_quiet(target, &target_st, &target_exists)) return 0;
    fs_handle in = -1, out = -1;
    fs_status st{};
    bool ok = false;
    if (fs_open(source, &in, open_read) && fs_create(target, &out) && fs_stat(source, &st)) {
        if (!target_exists) fs_chmod(out, st.mode & 0777);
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

// The source's bytes, last-write time and permission bits copied into a
// new file of base (create_fresh), flushed to the disk; its name in
// chosen. false after the boxes, the new file removed.
bool fresh_copy(const char* source, const char* base, char (&chosen)[path_size]) {
    fs_handle in = -1, out = -1;
    fs_status st{};
    if (!fs_open(source, &in, open_read)) return false;
    bool ok = fs_stat(source, &st) && create_fresh(base, chosen, &out);
    const bool made = ok;
    if (ok) {
        ok = fs_chmod(out, st.mode & 0777) && copy_data(in, out, false) == st.size;
        if (ok) {
            uint16_t date = 0, time = 0;
            fs_pack_time(st.mtime, &date, &time);
            fs_set_time(out, date, time);
            ok = fs_sync(out);
        }
        if (!fs_close(out)) ok = false;
    }
    fs_close(in);
    if (made && !ok) fs_delete(chosen);
    return ok;
}

// The old file's bytes kept under the backup name, the file itself staying
// where it is, so the name never goes without a file. The copy is written
// into a new file beside the backup (a name of the temporary pattern) and
// renamed over the backup, so an old backup that is a link or another
// name of some file is replaced, never written through. A backup name that
// is the file's own or the temporary file's cannot be one.
bool make_backup(const char* file, const char* backup, const char* temp, const char* temp_pattern) {
    if (!backup[0] || std::strcmp(backup, file) == 0 || std::strcmp(backup, temp) == 0) return false;
    char base[path_size];
    if (!apply_pattern(base, sizeof base, backup, name_part(temp_pattern))) return false;
    char through[path_size];
    if (!fresh_copy(file, base, through)) return false;
    if (fs_move(through, backup)) return true;
    fs_delete(through);
    return false;
}

// The source's bytes written over the target in place and flushed to the
// disk; true when all of them are there. Nothing is removed on failure.
bool overwrite_with(const char* source, const char* target) {
    fs_handle in = -1, out = -1;
    fs_status st{};
    if (!fs_open(source, &in, open_read)) return false;
    bool ok = fs_stat(source, &st) && fs_create(target, &out);
    if (ok) {
        ok = copy_data(in, out, false) == st.size && fs_sync(out);
        if (!fs_close(out)) ok = false;
    }
    fs_close(in);
    return ok;
}

// The sheet's text written over the file itself, which keeps its inode and
// so its links, owner and mode; the text is already safe in temp. The old
// text is kept in a new file (of temp_base, as the temporary file) until
// the new one is written and on the disk, and is written back when that
// fails, so that every name of the file gives the whole of one text or the
// other. false after the boxes, which name each file that still holds one
// of the texts.
bool replace_in_place(const sheet* s, const char* file, const char* temp, const char* temp_base) {
    char old_copy[path_size];
    if (!fresh_copy(file, temp_base, old_copy)) {
        show_message(msg_replace_failed, answer_cancel, temp);
        return false;
    }
    write_options o;
    o.sync = true;
    o.remove_on_failure = false;
    const int16_t r = write_sheet(s, file, o);
    if (r == write_done) {
        fs_delete(old_copy);
        return true;
    }
    // A file that could not be opened was not touched.
    if (r == write_failed && !overwrite_with(old_copy, file))
        show_message(msg_old_text_kept, answer_cancel, old_copy);
    else
        fs_delete(old_copy);
    show_message(msg_replace_failed, answer_cancel, temp);
    return false;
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
    if (!fs_readlink(name, file, sizeof file)) return not_saved(name);
    // A sheet that a load stopped at the line limit holds only the first
    // part of that file: saved over it, the rest is gone. Another name
    // takes it as it is.
    const bool over_cut_file = names_cut_file(s, name, file);
    if (over_cut_file && show_message(msg_cut_when_loaded, answer_yes | answer_cancel, name) != answer_yes) return 0;
    // A file the user may not write is never replaced, though a rename in
    // its directory could.
    if (!fs_writable(file)) return not_saved(file);
    fs_status st{};
    bool exists = false;
    if (!stat_quiet(file, &st, &exists)) return not_saved(file);
    // A device or a directory has no temporary file or backup: it is
    // written as it is, or refuses.
    if (exists && !st.regular) return write_current_sheet(file);

    const bool backups = settings.editor_flags & editor_backup;
    bool safe = settings.editor_flags & editor_safe_save;
    char backup_pattern[sizeof settings.backup_spec + 1];
    char temp_pattern[sizeof settings.temp_spec + 1];
    pattern_text(settings.backup_spec, backup_pattern);
    pattern_text(settings.temp_spec, temp_pattern);
    char backup[path_size] = "";
    // A name that does not fit (already reported) is a backup that cannot
    // be made.
    if (backups && !apply_pattern(backup, sizeof backup, file, backup_pattern)) backup[0] = 0;
    // The temporary file's name before a free one is found.
    char temp_base[path_size] = "";
    if (safe) {
        if (!apply_pattern(temp_base, sizeof temp_base, file, temp_pattern)) return not_saved(file);
        // A pattern that names the file itself leaves no temporary file.
        if (std::strcmp(temp_base, file) == 0) safe = false;
    }

    if (!safe) {
        bool backed_up = false;
        if (backups && exists) backed_up = make_backup(file, backup, "", temp_pattern);
        if (backups && !backed_up &&
            show_message(msg_backup_failed, answer_continue | answer_cancel, backup) == answer_cancel)
            return 0;
        write_options o;
        o.sync = true;
        // A save that fails never removes the file it was saving: only a
        // new one it made.
        o.remove_on_failure = !exists;
        int16_t r = write_sheet(s, file, o);
        if (r == write_done) return saved(s, over_cut_file);
        // A file that could not be opened is untouched.
        if (r == write_cannot_open || !exists) {
            report_write(r, file);
            return 0;
        }
        // The file was emptied and is partly written. Without a backup it
        // stays so, and the sheet keeps the text; with one, the old text
        // is written back.
        if (!backed_up) {
            show_message(msg_write_error_file_damaged, answer_cancel, file);
            return 0;
        }
        report_write(r, file);
        if (!overwrite_with(backup, file)) show_message(msg_old_text_kept, answer_cancel, backup);
        return 0;
    }

    // The rename would make another file of it when it has other names, or
    // an owner the new file cannot be given; a temporary file elsewhere
    // cannot be renamed onto it in one step. Then the text goes over the
    // file in place, once it is safe in the temporary file.
    const bool in_place =
        exists && (st.links > 1 || !owner_can_be_carried(st) || !same_directory(temp_base, file));
    write_options o;
    o.sync = true;
    o.like = exists ? &st : nullptr;
    o.carry_owner = !in_place;
    char temp[path_size];
    fs_handle h = -1;
    if (!create_fresh(temp_base, temp, &h)) {
        report_write(write_cannot_open, temp);
        return 0;
    }
    if (!write_into(s, h, o)) {
        fs_delete(temp);
        report_write(write_failed, temp);
        return 0;
    }
    if (backups && !make_backup(file, backup, temp, temp_pattern))
        show_message(msg_backup_failed, answer_continue, backup);
    if (in_place) {
        if (!replace_in_place(s, file, temp, temp_base)) return 0;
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
    return saved(s, over_cut_file);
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
    // Y is Save As: "Save:" opens on the sheet's name, so Enter keeps it.
    int16_t saved = save_as();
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
    return copy_bytes(source, target, esc_allowed);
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
