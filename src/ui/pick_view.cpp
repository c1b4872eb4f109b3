/*
 * Runs a pick list over the open views in a temporary window, with a help context of its own that
 * gives way to the previous one once the window is closed.
 */
#include "ui/pick_view.h"

#include <algorithm>

#include "screen/bwind.h"
#include "settings/settings.h"
#include "text/view.h"
#include "text/view_pic.h"
#include "ui/help_context.h"
#include "ui/menu.h"

namespace {

constexpr help_context picker_help{12, 1, 10, 10};
constexpr uint16_t max_rows = 15;
constexpr uint16_t list_width = 40;
constexpr int picker_position = 6;  // box_pos entry

}  // namespace

mem_handle pick_view() {
    if (view_count == 0) return 0;
    const help_context* previous = set_help_context(&picker_help);
    const uint16_t rows = std::min(view_count, max_rows);
    reset_view_walk();

    const uint8_t* colours = settings.colour_table[colours_menu];
    const screen_point at = settings.box_pos[picker_position];
    // Two rows and two columns more than the list, for the frame. A negative stored position
    // becomes 0 first, as the cast would turn -1 into 65535.
    const mem_handle w = open_window(uint16_t(rows + 2), list_width + 2, uint16_t(std::max<int16_t>(at.y, 0)),
                                     uint16_t(std::max<int16_t>(at.x, 0)));
    fill_rect(w, 0, uint16_t(rows + 1), 0, list_width + 1, cell(0x20 | colours[role_normal] << 8));
    draw_frame(w, frame_inner_half, colours[role_border]);
    raise_window(w);

    const pick_list_desc list{1, 1, rows, list_width, colours[role_cursor], colours[role_normal]};
    const int16_t choice = pick_list(list, w, {nullptr, view_label, nullptr}, view_count);

    close_window(w);
    set_help_context(previous);
    // A negative choice gives 0, the same answer as with no views at all.
    return choice < 0 ? 0 : view_at(uint16_t(choice));
}
