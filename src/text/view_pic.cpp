#include "text/view_pic.h"

#include <cstdio>

#include "screen/bwind.h"
#include "text/sheet.h"
#include "text/view.h"

namespace {

// Where the last walk ended: a view and its place from the front.
mem_handle pic_view = 0;
uint16_t pic_index = 0;

}  // namespace

void reset_view_walk() {
    pic_view = front_view;
    pic_index = 0;
}

mem_handle view_at(uint16_t n) {
    if (n >= view_count) return 0;
    if (pic_view == 0) reset_view_walk();
    while (pic_index < n) {
        pic_view = view_of(pic_view)->next;
        ++pic_index;
        // A ring that ends before view_count views is broken.
        assert_box(pic_view != 0, "cur_view != 0", "view_pic", 33);
        if (pic_view == 0) {
            reset_view_walk();
            return 0;
        }
    }
    while (pic_index > n) {
        pic_view = view_of(pic_view)->prev;
        --pic_index;
        if (pic_view == 0) {
            reset_view_walk();
            return 0;
        }
    }
    return pic_view;
}

const char* view_label(uint16_t n) {
    static char label[8 + file_name_bytes];
    const mem_handle h = view_at(n);
    if (h == 0) return nullptr;
    const view* v = view_of(h);
    std::snprintf(label, sizeof label, "%d\x07%s", v->colour_index, sheet_at(v->sheet)->file_name);
    return label;
}
