/*
 * Runs modal key loops for a column menu, a menu bar and a pick list, and writes the ON/OFF and
 * YES/NO tails of value items. The two menus open, draw and close a window of their own, while the
 * list works in a window the caller supplies and leaves it open. The bar and the column menus talk
 * through bar_active and bar_request: the bar sets bar_active before it calls a pull-down, and a
 * run_menu inside that call answers Left or Right by storing a request and closing. The bar then
 * moves to the neighbour and drops it without reading a key.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cstring>

#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "screen/winstart.h"
#include "settings/settings.h"

int16_t bar_active = 0;
int16_t bar_request = bar_no_request;

namespace {

// One description for the column menus and one for the bar.
struct menu_descs {
    // Kept apart from the bar's because a pull-down can call run_menu, which refills this one,
    // while run_menu_bar still draws from its own.
    menu_desc column;
    menu_desc bar;
} md{};

constexpr uint16_t bar_item_width = 7;

void fill_desc(menu_desc* d, uint16_t flags, uint16_t item_width) {
    const uint8_t* colours = settings.colour_table[colours_menu];
    d->item_width = item_width;
    d->position = flags & menu_position_bits;
    d->frame = &frame_single;
    d->normal_attr = colours[role_normal];
    d->highlight_attr = colours[role_cursor];
    d->frame_attr = colours[role_border];
    d->flags = flags;
}

// The box at its box_pos corner, moved left and up as far as it takes to
// show whole on a screen too small for that corner; filled and framed, not
// yet shown.
mem_handle open_menu_box(const menu_desc& d, uint16_t height, uint16_t width) {
    // The remainder keeps the index within 0 to 15, although the position bits can hold up to 255:
    // position 18 uses entry 2.
    const screen_point at = settings.box_pos[d.position % 16];
    int left = std::max(0, int(at.x));
    int top = std::max(0, int(at.y));
    // The subtraction is signed and the outer max comes last, so a box wider than the screen
    // starts at 0. With 80 columns and a width of 20, a corner at 70 moves to 60; with a width of
    // 90 the limit is -10, which becomes 0.
    left = std::max(0, std::min(left, int(screen.cols) - int(width)));
    top = std::max(0, std::min(top, int(screen.rows) - int(height)));
    mem_handle w = open_window(height, width, uint16_t(top), uint16_t(left));
    fill_rect(w, 0, uint16_t(height - 1), 0, uint16_t(width - 1), cell(0x20 | d.normal_attr << 8));
    draw_frame(w, *d.frame, d.frame_attr);
    return w;
}

// The next key a menu acts on. Pasted text is not typed at a menu: the
// keys between the paste markers are dropped, so no pasted byte chooses an
// item.
key_code read_menu_key() {
    for (;;) {
        key_code k = read_key();
        // An end marker met outside a paste is dropped too, so callers never see either marker.
        if (k == key_paste_end) continue;
        if (k != key_paste_begin) return k;
        while (read_key() != key_paste_end) {
        }
    }
}

int16_t previous_of(int16_t i, int16_t count) { return i == 0 ? int16_t(count - 1) : int16_t(i - 1); }
int16_t next_of(int16_t i, int16_t count) { return i == count - 1 ? 0 : int16_t(i + 1); }

// A remembered index that no longer fits, such as 6 in a menu of 4, starts at the first item.
int16_t clamped(int16_t i, int16_t count) { return i < 0 || i >= count ? 0 : i; }

key_code folded(key_code k) { return k >= 'a' && k <= 'z' ? key_code(k - 'a' + 'A') : k; }

// The first item that starts with the character, or -1.
int16_t hot_item(const char* const* items, int16_t count, key_code k) {
    // The cast keeps a first character above 0x7F positive, so it can equal the key code. The
    // caller has folded the key to a capital, so an item that starts with a small letter is not
    // found by typing it.
    for (int16_t i = 0; i < count; ++i)
        if (items[i] && uint8_t(items[i][0]) == k) return i;
    return -1;
}

}  // namespace

int16_t run_menu(const char* const* items, int16_t count, int16_t* remembered, uint16_t flags,
                 uint16_t item_width) {
    if (count <= 0) return -1;
    menu_desc& d = md.column;
    fill_desc(&d, flags, item_width);
    // The two extra rows and columns hold the frame: 5 items of 12 cells make a box of 7 by 14,
    // with item i on row 1 + i.
    const mem_handle w = open_menu_box(d, uint16_t(count + 2), uint16_t(item_width + 2));
    for (int16_t i = 0; i < count; ++i)
        if (items[i]) put_text_n(w, uint16_t(1 + i), 1, items[i], item_width);
    raise_window(w);

    // The item's own subject: the context current at the opening moved on
    // by the highlighted item's index.
    const help_context* caller_help = cur_help_context;
    const bool per_item_help = (flags & menu_item_help) && caller_help;
    help_context item_help = per_item_help ? *caller_help : help_context{};

    int16_t at = clamped(*remembered, count);
    int16_t chosen = -1;
    for (bool open = true; open;) {
        if (per_item_help) {
            // Counted from the caller's topic, not from the last one shown, so moves do not add
            // up: topic 40 with item 3 gives 43, and then item 4 gives 44.
            item_help.topic = int16_t(caller_help->topic + at);
            set_help_context(&item_help);
        }
        const uint16_t row = uint16_t(1 + at);
        set_attrs(w, row, 1, d.highlight_attr, item_width);
        const key_code k = folded(read_menu_key());
        // The bar is taken off before the switch changes the index, while row still names the item
        // that carried it.
        set_attrs(w, row, 1, d.normal_attr, item_width);
        switch (k) {
        case key_enter:
            chosen = at;
            open = false;
            break;
        case key_esc:
            // Clearing bar_active is what ends the bar as well: run_menu_bar tests it as soon as
            // the pull-down returns.
            bar_active = 0;
            bar_request = bar_no_request;
            open = false;
            break;
        case key_up: at = previous_of(at, count); break;
        case key_down: at = next_of(at, count); break;
        case key_home:
        case key_pgup: at = 0; break;
        case key_end:
        case key_pgdn: at = int16_t(count - 1); break;
        case key_left:
            if (bar_active == 1) {
                // The index stays as it is, so this menu reopens on the same item; the move itself
                // is left to run_menu_bar.
                bar_request = bar_move_left;
                open = false;
            } else {
                at = previous_of(at, count);
            }
            break;
        case key_right:
            if (bar_active == 1) {
                bar_request = bar_move_right;
                open = false;
            } else {
                at = next_of(at, count);
            }
            break;
        default:
            if (k < 0x100 && (flags & menu_hot_letters)) {
                // A letter that starts no item leaves chosen at -1, and the menu stays open.
                chosen = hot_item(items, count, k);
                open = chosen < 0;
            }
            break;
        }
    }
    // The highlighted item, not one a letter chose.
    *remembered = at;
    close_window(w);
    // Needed before returning, because the current context may still point at item_help, a local
    // of this call.
    set_help_context(caller_help);
    return chosen;
}

int16_t run_menu_def(const menu_def& m, int16_t* remembered) {
    // Set before run_menu, which takes the context current at its start as the base for topics per
    // item.
    const help_context* previous = m.help ? set_help_context(m.help) : cur_help_context;
    const int16_t chosen = run_menu(m.items, m.count, remembered, m.flags, m.item_width);
    set_help_context(previous);
    return chosen;
}

int16_t run_menu_bar(const char* const* items, const pulldown_fn* pulldowns, int16_t count,
                     int16_t* remembered, uint16_t position) {
    if (count <= 0) return 0;
    menu_desc& d = md.bar;
    fill_desc(&d, position, bar_item_width);
    // Three cells beyond the items: two for the frame and one blank before its right side. Five
    // items give a width of 38, with the items in columns 1 to 35.
    const mem_handle w = open_menu_box(d, 3, uint16_t(count * bar_item_width + 3));
    for (int16_t i = 0; i < count; ++i)
        if (items[i]) put_text_n(w, 1, uint16_t(1 + i * bar_item_width), items[i], bar_item_width);
    raise_window(w);

    int16_t at = clamped(*remembered, count);
    int16_t result = 0;
    for (;;) {
        // A command of a pull-down may have opened a view over the bar.
        raise_window(w);
        const uint16_t col = uint16_t(1 + at * bar_item_width);
        set_attrs(w, 1, col, d.highlight_attr, bar_item_width);
        key_code k = key_enter;
        // With a pull-down already in progress no key is read: k stays Enter, so the current item
        // drops at once. The old request is cleared first, or the bar would move again after the
        // next pull-down.
        if (bar_active == 1)
            bar_request = bar_no_request;
        else
            k = read_menu_key();
        if (k == key_enter) {
            // The item stays highlighted while its pull-down is open.
            bar_active = 1;
            result = at;
            if (pulldowns[at] && pulldowns[at]()) {
                bar_active = 0;
                result = -1;
            }
            set_attrs(w, 1, col, d.normal_attr, bar_item_width);
            // Leaves before any move, so *remembered keeps the item whose pull-down ended the bar.
            if (bar_active == 0) break;
            if (bar_request == bar_move_left) at = previous_of(at, count);
            if (bar_request == bar_move_right) at = next_of(at, count);
            continue;
        }
        set_attrs(w, 1, col, d.normal_attr, bar_item_width);
        if (k == key_esc) {
            result = 0;
            bar_active = 0;
            break;
        }
        if (k == key_left) at = previous_of(at, count);
        if (k == key_right) at = next_of(at, count);
    }
    *remembered = at;
    close_window(w);
    return result;
}

// The counts include the terminator, so going from OFF to ON shortens the text by one character.
void set_item_onoff(char* text, size_t offset, bool on) { std::memcpy(text + offset, on ? "ON" : "OFF", on ? 3 : 4); }

// The blank after NO makes both words three characters long, so the text keeps its length.
void set_item_yesno(char* text, size_t offset, bool yes) { std::memcpy(text + offset, yes ? "YES" : "NO ", 4); }

namespace {

// Row r of the list shows item top + r: blanks, then its text.
void draw_list_row(const pick_list_desc& list, mem_handle win, const char* text, uint16_t r) {
    const auto row = uint16_t(list.first_row + r);
    fill_rect(win, row, row, list.col, uint16_t(list.col + list.width - 1), cell(0x20 | list.normal_attr << 8));
    if (text) put_text_n(win, row, list.col, text, list.width);
}

}  // namespace

int16_t pick_list(const pick_list_desc& list, mem_handle win, const pick_list_calls& calls, uint16_t count) {
    // Also guarantees at least one row, which the scrolling arithmetic below relies on.
    if (count == 0 || list.rows == 0 || list.width == 0) return -1;
    const uint16_t rows = std::min(list.rows, count);
    for (uint16_t r = 0; r < rows; ++r) {
        const char* text = calls.item_text(r);
        if (!text) break;
        put_text_n(win, uint16_t(list.first_row + r), list.col, text, list.width);
    }
    uint16_t at = 0;   // the highlighted item
    uint16_t top = 0;  // the item on the first row
    for (;;) {
        if (calls.highlighted) calls.highlighted(at);
        // top <= at < top + rows holds here, so the highlight stays within the visible rows; both
        // moves below restore it by shifting top.
        const auto row = uint16_t(list.first_row + (at - top));
        set_attrs(win, row, list.col, list.highlight_attr, list.width);
        // accept_key sees the key as typed, Enter and Esc included, so a filter has to accept
        // those two for the list to end.
        key_code k = read_menu_key();
        while (calls.accept_key && !calls.accept_key(k)) k = read_menu_key();
        set_attrs(win, row, list.col, list.normal_attr, list.width);
        switch (k) {
        case key_enter: return int16_t(at);
        case key_esc: return -1;
        case key_up:
            // The list stops at its ends, where the menus wrap round.
            if (at == 0) break;
            --at;
            if (at < top) {
                top = at;
                scroll_inner(win, 1, 1);
                draw_list_row(list, win, calls.item_text(at), 0);
            }
            break;
        case key_down:
            if (at + 1 >= count) break;
            ++at;
            if (at >= top + rows) {
                // Puts the new item on the last row: with 5 rows, moving from item 4 to 5 makes
                // top 1, and item 5 is drawn on row 4 after the scroll.
                top = uint16_t(at - rows + 1);
                scroll_inner(win, 0, 1);
                draw_list_row(list, win, calls.item_text(at), uint16_t(rows - 1));
            }
            break;
        default: break;
        }
    }
}
