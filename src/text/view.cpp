/*
 * Keeps the views of all sheets on a doubly linked ring and opens, switches, reorders and closes
 * them. A view is linked twice: into the ring through next and prev, and into its sheet's chain
 * through sheet_next, so closing one must undo both. Changes of the current view go through
 * set_current_view, which keeps the frames, cur_sheet and the status line in step. Each change of
 * the ring also restarts the walk of view_at, which would otherwise go on from a stale place.
 */
#include "text/view.h"

#include <cstring>

#include "screen/bwind.h"
#include "screen/status_line.h"
#include "text/view_status.h"
#include "screen/winstart.h"
#include "text/marks.h"
#include "text/sheet.h"
#include "text/view_pic.h"

mem_handle cur_view = 0;
mem_handle front_view = 0;
mem_handle back_view = 0;
uint16_t view_count = 0;
uint16_t next_colour_index = colours_view_first;

namespace {

// Sets 8 to 11 are for views, so this is 11.
constexpr uint16_t last_view_colours = colours_view_first + 3;

// A window's cells must fit in one heap block.
constexpr int32_t max_window_cells = max_block_bytes / 2;  // 4094

void draw_view_frame(const view* v, const frame_set& set) {
    draw_frame(v->win, set, v->colours[role_border]);
}

// The first view points at itself both ways, so a linked view never has next 0; unlink relies on
// that. With A in front and B at the back, a new N gets next A and prev B, and both of them point
// back to N.
void link_at_front(mem_handle h) {
    view* v = view_of(h);
    if (front_view == 0) {
        front_view = back_view = h;
        v->next = v->prev = h;
    } else {
        v->next = front_view;
        view_of(front_view)->prev = h;
        v->prev = back_view;
        view_of(back_view)->next = h;
        front_view = h;
    }
    reset_view_walk();
}

// Takes the view off the ring; cur_view becomes 0 when it was the last.
void unlink(mem_handle h) {
    view* v = view_of(h);
    if (v->next == 0) return;  // never linked
    // Pointing at itself, it is the only view left, and the ring becomes empty.
    if (v->next == h) {
        cur_view = front_view = back_view = 0;
        v->next = v->prev = 0;
    } else {
        view_of(v->next)->prev = v->prev;
        view_of(v->prev)->next = v->next;
        if (back_view == h) back_view = v->prev;
        if (front_view == h) front_view = v->next;
    }
    reset_view_walk();
}

// The view's window fills the screen above the status line.
bool fills_screen(const view* v) {
    const window* w = window_at(v->win);
    // On a screen of 25 rows and 80 columns this takes a window 24 high and 80 wide in the top
    // left corner.
    return w->box.ul.x == 0 && w->box.ul.y == 0 && int32_t(w->height) == screen.rows - 1 &&
           int32_t(w->width) == screen.cols;
}

void free_view_marks(const view* v) {
    sheet* s = sheet_at(v->sheet);
    free_mark(s, v->cursor_mark);
    // The block marks exist only while block_state is not 0; the cursor mark exists as long as the
    // view does.
    if (v->block_state != 0) {
        free_mark(s, v->block_begin);
        free_mark(s, v->block_end);
    }
}

void leave_sheet_chain(mem_handle h) {
    const view* v = view_of(h);
    sheet* s = sheet_at(v->sheet);
    // The chain has no back links: the first view is replaced in the sheet itself, any other by
    // finding the view that points at it. The leaving view's own sheet_next stays readable.
    if (s->first_view == h) {
        s->first_view = v->sheet_next;
        return;
    }
    for (mem_handle p = s->first_view; p != 0; p = view_of(p)->sheet_next) {
        if (view_of(p)->sheet_next == h) {
            view_of(p)->sheet_next = v->sheet_next;
            return;
        }
    }
}

// Off the ring; when it was current, `next` (a view that stays, or 0)
// becomes current. No frame is redrawn on a window about to close.
void take_off_ring(mem_handle h) {
    // Read before unlink, which can clear it. For the only view this is h itself, but then
    // front_view is 0 afterwards and it is not used.
    const mem_handle next = view_of(h)->next;
    const bool was_current = cur_view == h;
    unlink(h);
    if (!was_current) return;
    cur_view = 0;
    if (front_view != 0) set_current_view(next);
}

}  // namespace

mem_handle new_view(int16_t layout) {
    const view_layout& l = settings.view_layouts[layout];
    // The layout's own height counts only on a screen of 24 rows; any other screen gives all rows
    // but the status line, so 50 rows make a view of 49.
    const int16_t height = screen.rows == 24 ? l.height : int16_t(screen.rows - 1);
    return open_view(height, l.width, l.top, l.left, cur_sheet);
}

mem_handle open_view(int16_t height, int16_t width, int16_t top, int16_t left, mem_handle sh) {
    // A cell takes two bytes. A window of 60 by 132 would need 15840, so it becomes 80 wide and
    // 4094 / 80 - 1 = 50 high, which is 8000 bytes.
    if (int32_t(height) * width * 2 >= max_block_bytes) {
        if (width > 80) width = 80;
        height = int16_t(max_window_cells / width - 1);
    }
    // The dirty set names 64 text rows; a terminal can be taller than any
    // text mode was.
    const int16_t margins = int16_t(settings.view_margin_top + settings.view_margin_bottom);
    // With one margin row above and one below, a height of 70 is cut to 66, which leaves 64 text
    // rows.
    if (height - margins > max_view_rows) height = int16_t(max_view_rows + margins);

    mem_handle h = 0;
    auto* v = static_cast<view*>(sheet_store_alloc(sizeof(view), &h));
    // The zeros carry meaning until the fields are set: next 0 says not on the ring, win 0 says no
    // window yet.
    std::memset(v, 0, sizeof(view));
    ++view_count;

    sheet* s = sheet_at(sh);
    v->sheet = sh;
    v->sheet_next = s->first_view;
    s->first_view = h;

    v->top_row = 0;
    v->left_col = 0;
    // All rows are marked along with view_repaint below, so that the first paint draws the whole
    // text area.
    v->dirty_rows.fill(0xffff);
    v->rows = int16_t(height - margins);
    // One column on each side goes to the frame, as in the margins set below: 80 wide shows 78
    // columns.
    v->cols = int16_t(width - 2);
    v->text_top = settings.view_margin_top;
    v->cursor_mark = new_mark(s);
    v->flags = uint16_t(settings.view_flags | view_repaint);
    v->page_margin = settings.page_margin;
    v->tab_size = settings.tab_size;
    v->block_mode = settings.block_mode;
    v->block_state = 0;

    std::memcpy(v->colours, settings.colour_table[next_colour_index], sizeof(colour_set));
    v->colour_index = int16_t(next_colour_index);
    // The four sets are handed out in turn, 8, 9, 10, 11 and then 8 again, whether or not an older
    // view still uses one.
    next_colour_index = next_colour_index >= last_view_colours ? uint16_t(colours_view_first)
                                                               : uint16_t(next_colour_index + 1);

    v->win = open_window(uint16_t(height), uint16_t(width), uint16_t(top), uint16_t(left));
    // The window's inner area is the text area, so that scrolling it moves
    // just the text.
    set_margins(v->win, uint16_t(settings.view_margin_top), uint16_t(settings.view_margin_bottom), 1, 1);
    // A cell holds the character in its low byte and the colour attribute in its high byte; this
    // one is a blank in normal text colour.
    fill_rect(v->win, 0, uint16_t(height - 1), 0, uint16_t(width - 1), cell(0x20 | v->colours[role_normal] << 8));
    draw_view_frame(v, frame_double);
    raise_window(v->win);
    raise_window(status_window_on_top());

    set_current_view(h);
    link_at_front(h);
    return h;
}

void set_current_view(mem_handle h) {
    // The double frame marks the current view, so the one losing that place goes back to a single
    // frame first.
    if (cur_view != 0) draw_view_frame(view_of(cur_view), frame_single);
    cur_view = h;
    view* v = view_of(h);
    v->flags |= view_repaint;
    draw_view_frame(v, frame_double);
    cur_sheet = v->sheet;
    if (fills_screen(v)) {
        raise_window(v->win);
        raise_window(status_window_on_top());  // stays above every view
    }
    status_update();
}

void next_view() {
    if (cur_view != 0) set_current_view(view_of(cur_view)->next);
}

void prev_view() {
    if (cur_view != 0) set_current_view(view_of(cur_view)->prev);
}

void bring_view_to_front() {
    if (cur_view == 0) return;
    // Not being the front view means that at least two are on the ring, so unlink cannot clear
    // cur_view before it is linked again.
    if (cur_view != front_view) {
        unlink(cur_view);
        link_at_front(cur_view);
    }
    // Also when it already is the front view: a full-screen view made
    // current since may cover it.
    raise_window(view_of(cur_view)->win);
    raise_window(status_window_on_top());
}

void close_view() {
    const mem_handle h = cur_view;
    if (h == 0) return;
    const view* v = view_of(h);
    // The marks are freed while the view still names its sheet and the sheet surely exists.
    free_view_marks(v);
    take_off_ring(h);
    close_window(v->win);
    leave_sheet_chain(h);
    // Copied out because the record is freed next. The sheet is looked at last, once this view has
    // left its chain.
    const mem_handle sh = v->sheet;
    heap_free(h);
    --view_count;
    discard_unviewed_sheet(sh);
}

void close_sheet_views(mem_handle first) {
    if (first == 0) return;
    sheet* s = sheet_at(view_of(first)->sheet);
    // Taking a view off the ring may make another view of this same sheet current for a moment;
    // the loop closes that one in its turn.
    for (mem_handle h = first; h != 0;) {
        const view* v = view_of(h);
        // Saved before heap_free takes the record that holds it.
        const mem_handle chain_next = v->sheet_next;
        take_off_ring(h);
        close_window(v->win);
        heap_free(h);
        --view_count;
        h = chain_next;
    }
    s->first_view = 0;
}

mem_handle find_view(const char* name) {
    mem_handle h = front_view;
    // The ring has no end to run into, so view_count stops the search after one round. Of several
    // views with the same name, the one nearest the front wins.
    for (uint16_t i = 0; i < view_count && h != 0; ++i) {
        const view* v = view_of(h);
        if (std::strcmp(sheet_at(v->sheet)->file_name, name) == 0) return h;
        h = v->next;
    }
    return 0;
}

void reset_view_ring() {
    cur_view = front_view = back_view = 0;
    view_count = 0;
    next_colour_index = colours_view_first;
    reset_view_walk();
}

void ensure_view() {
    if (cur_view != 0) return;
    // The sheet comes first, since new_view opens its view on cur_sheet.
    new_current_sheet();
    new_view(0);
}
