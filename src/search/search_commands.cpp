/*
 * Turns the search commands and keys into runs of the search engine and reports the outcome. The
 * prompts fill the two text buffers, last_operation remembers whether a repeat should search or
 * replace, and everything meets in find_command, which adapts the options to the current view and
 * calls run_search with the view's cursor mark. During a replacement run the engine calls back
 * into query_box, which shows the match, waits for an answer and returns it. The cursor thus moves
 * with the run and stays where the run leaves it.
 */
#include "search/search_commands.h"

#include <algorithm>
#include <string>

#include "block/block.h"
#include "edit/motion.h"
#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "screen/bwind.h"
#include "screen/status_line.h"
#include "screen/winstart.h"
#include "search/search.h"
#include "settings/settings.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view.h"
#include "ui/help_context.h"
#include "ui/message_box.h"
#include "ui/message_table.h"
#include "ui/prompt.h"

char find_text[search_text_max + 1];
char replace_text[search_text_max + 1];
int16_t last_operation = last_was_nothing;

namespace {

// Keeps the pointer and no copy, so a pattern given to find_command must stay alive for later
// repeats.
const char* last_pattern = find_text;

constexpr help_context query_help{6, 20, 10, 10};

}  // namespace

int16_t find_command(const char* pattern, const char* replacement, int16_t direction, int16_t options,
                     bool repeat) {
    if (!cur_view) return 0;
    if (pattern) last_pattern = pattern;
    view* v = view_of(cur_view);
    // The commands always ask for the block; without a shown one the run covers the whole sheet.
    if (v->block_state != block_shown) options = int16_t(options & ~search_in_block);
    const uint16_t end_mark = new_mark();
    if (end_mark == no_mark) return 0;
    v = view_of(cur_view);
    mark* cursor = mark_at(v->cursor_mark);
    const int16_t column = cursor->col;
    const bool plain_repeat = repeat && !replacement;
    // The cursor still stands on the last match, so a repeat must step off it or it would find the
    // same one: from column 4 it starts at 5 forward and at 3 backward. A repeated replacement
    // starts at the cursor itself.
    if (plain_repeat) {
        if (direction == 1 && column < max_mark_col - 1) cursor->col = int16_t(column + 1);
        if (direction == -1 && column > 0) cursor->col = int16_t(column - 1);
    }
    // The block's shape comes from the view, whatever mode bits the caller passed.
    const int16_t with_mode = int16_t((options & ~search_mode_bits) | (v->block_mode & search_mode_bits));
    const uint32_t found = run_search(last_pattern, replacement, v->cursor_mark, end_mark, v->block_begin,
                                      v->block_end, direction, with_mode, query_box);
    int16_t result = 0;
    if (found == 0) {
        // Undoes the step made above. Without a match the run has not moved the mark, so its row
        // needs no restoring.
        if (plain_repeat) mark_at(view_of(cur_view)->cursor_mark)->col = column;
        show_message_line("--- Not found ---");
    } else if (replacement) {
        const uint32_t replaced = search_replace_count();
        // Matches that were all declined or refused give no message.
        if (replaced > 0) {
            const std::string text = "Replaced " + std::to_string(replaced) + " occurances";
            show_message_line(text.c_str());
        }
    } else {
        result = 1;
    }
    free_mark(end_mark);
    return result;
}

void search_command() {
    // A cancelled prompt returns before last_operation changes, so the repeat keys keep their
    // earlier kind of run.
    if (!ask(prompt_find, find_text)) return;
    last_operation = last_was_search;
    find_command(find_text, nullptr, settings.search_direction, int16_t(settings.search_flags | search_in_block),
                 false);
}

void replace_command() {
    if (!ask(prompt_find, find_text)) return;
    if (!ask(prompt_replace, replace_text)) return;
    last_operation = last_was_replace;
    find_command(find_text, replace_text, settings.search_direction,
                 int16_t(settings.search_flags | search_in_block), false);
}

namespace {

void repeat_search(int16_t direction) {
    if (last_operation == last_was_nothing) {
        show_message_plain(msg_no_search_strings, answer_continue);
        return;
    }
    // The null pattern takes the last one again, and a null replacement makes a plain search. The
    // direction is the key's own and leaves search_direction alone.
    find_command(nullptr, last_operation == last_was_replace ? replace_text : nullptr, direction,
                 int16_t(settings.search_flags | search_in_block), true);
}

}  // namespace

void search_next() { repeat_search(1); }
void search_previous() { repeat_search(-1); }

void toggle_search_direction() { settings.search_direction = settings.search_direction < 0 ? 1 : -1; }
// The stored bit means the opposite of the name: set, it ignores case.
void toggle_case_sensitive() { settings.search_flags ^= search_ignore_case; }
void toggle_whole_words() { settings.search_flags ^= search_whole_words; }
void toggle_query_replace() { settings.search_flags ^= search_query_replace; }

int16_t query_box(uint16_t start_mark, uint16_t end_mark, std::string_view match, std::string_view replacement,
                  bool in_block) {
    // Show the match's end, then its start, so the whole match is in view
    // where it can be.
    view* v = view_of(cur_view);
    // Copied before the cursor moves, because in runs from find_command start_mark is the view's
    // cursor mark and would be overwritten by the next step. The cursor ends on the start again,
    // where replace_step needs it.
    const mark start = *mark_at(start_mark), end = *mark_at(end_mark);
    mark* cursor = mark_at(v->cursor_mark);
    *cursor = end;
    follow_cursor();
    cursor = mark_at(view_of(cur_view)->cursor_mark);
    *cursor = start;
    const cursor_spot spot = follow_cursor();
    v = view_of(cur_view);

    const window* vw = window_at(v->win);
    const int32_t cursor_row = vw->box.ul.y + spot.row;
    const int32_t cursor_col = vw->box.ul.x + spot.col;
    // Text begins in window column 1, inside the frame. With 78 text columns and the match at
    // column 70, 9 cells are left, so a match of 12 is highlighted for 9.
    const int32_t room = v->cols - (spot.col - 1);
    const uint16_t shown = uint16_t(std::clamp<int32_t>(int32_t(match.size()), 0, std::max(room, 0)));
    set_attrs(v->win, spot.row, spot.col, v->colours[in_block ? role_block_cursor : role_cursor], shown);

    const int32_t cols = screen.cols, rows = screen.rows;
    // 46 is the length of the line of keys below, so the box is not narrower than that unless the
    // screen is.
    int32_t w = std::max<int32_t>({46, int32_t(replacement.size()), int32_t(match.size())});
    w = std::min(w, cols - 2);
    int32_t top = cursor_row + 2;
    // The 7-row box goes below the match if it fits, otherwise directly above. On 25 rows a match
    // in row 17 would put it at 19, past the last fitting top of 18, so it takes rows 10 to 16.
    if (top > rows - 7) top = cursor_row - 7;
    top = std::max(top, 0);
    const int32_t left = std::clamp(cursor_col - 20, 0, std::max(cols - w - 2, 0));
    const uint8_t* dialog = settings.colour_table[colours_dialog];
    const mem_handle box = open_window(7, uint16_t(w + 2), uint16_t(top), uint16_t(left));
    fill_rect(box, 0, 6, 0, uint16_t(w + 1), cell(0x20 | dialog[role_normal] << 8));
    draw_frame(box, frame_outer_half, dialog[role_border]);
    raise_window(box);
    // Cut to the box's inner width, and copied because put_text gets a C string while a view need
    // not end in a zero.
    const std::string m(match.substr(0, size_t(w))), r(replacement.substr(0, size_t(w)));
    put_text(box, 1, 1, "Replace ");
    put_text(box, 2, 1, m.c_str());
    put_text(box, 3, 1, "with ");
    put_text(box, 4, 1, r.c_str());
    put_text(box, 5, 1, "Y-Yes  N-No  O-Once  A-Replace All  ESC-Cancel");
    set_attrs(box, 2, 1, dialog[role_block_cursor], uint16_t(m.size()));
    set_attrs(box, 4, 1, dialog[role_block_cursor], uint16_t(r.size()));
    set_attrs(box, 5, 1, dialog[role_block], uint16_t(w));

    const help_context* before = set_help_context(&query_help);
    int16_t answer = 0;
    // Other keys are swallowed, so the box closes only on one of the five answers.
    while (!answer) {
        const key_code k = read_key();
        switch (k) {
        case 'y': case 'Y': answer = query_yes; break;
        case 'n': case 'N': answer = query_no; break;
        case 'o': case 'O': answer = query_once; break;
        case 'a': case 'A': answer = query_all; break;
        case key_esc: answer = query_esc; break;
        default: break;
        }
    }
    set_help_context(before);
    close_window(box);
    v = view_of(cur_view);
    set_attrs(v->win, spot.row, spot.col, v->colours[role_normal], shown);
    // A block's highlight under the match comes back with the row's next
    // repaint.
    const int32_t text_row = spot.row - v->text_top;
    if (text_row >= 0 && text_row < int32_t(view_text_rows(v))) {
        // One bit per text row, 16 to a word: row 35 is bit 3 of word 2.
        v->dirty_rows[size_t(text_row / 16)] |= uint16_t(1u << (text_row % 16));
        v->flags |= view_repaint;
    }
    return answer;
}
