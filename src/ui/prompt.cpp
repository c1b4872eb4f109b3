#include "ui/prompt.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "keyboard/key_store.h"
#include "platform/keys.h"
#include "screen/bwind.h"
#include "screen/winstart.h"
#include "settings/settings.h"
#include "ui/help_context.h"

namespace {

constexpr int16_t prompt_box_rows = 4;
constexpr int16_t prompt_box_widest = 30;

// Every prompt's help subject, placed just below the prompt box.
help_context prompt_help{13, 1, 0, 0};

// Wide enough for the text and its cursor, but at most 30 columns; a
// narrow prompt is still as wide as its label.
int16_t box_width(const char* label, int16_t max_length) {
    const int label_room = int(std::strlen(label)) + 2;
    int width = max_length + 3;
    if (width > prompt_box_widest)
        width = prompt_box_widest;
    else if (width < label_room)
        width = label_room;
    return int16_t(width);
}

// The decimal reading of the text: leading blanks, a sign, the digits up
// to the first other character; no digits give 0.
int64_t decimal_value(const char* text) {
    const char* c = text;
    while (*c == ' ' || *c == '\t') ++c;
    bool negative = false;
    if (*c == '+' || *c == '-') negative = *c++ == '-';
    int64_t n = 0;
    // Eleven characters hold no more than ten digits, far below the limit.
    for (; *c >= '0' && *c <= '9' && n < (int64_t(1) << 40); ++c) n = n * 10 + (*c - '0');
    return negative ? -n : n;
}

int16_t prompt_range(const char* label, int64_t* value, int64_t lowest, int64_t highest, int16_t max_length,
                     bool help_wanted) {
    char text[16];
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(*value));
    text[max_length] = 0;
    for (;;) {
        if (!prompt_line(label, text, max_length, edit_numeric | edit_replace, help_wanted)) return 0;
        const int64_t n = decimal_value(text);
        if (n >= lowest && n <= highest) {
            *value = n;
            return 1;
        }
    }
}

}  // namespace

int16_t prompt_line(const char* label, char* text, int16_t max_length, int16_t options, bool help_wanted) {
    const point at{uint16_t(std::max<int16_t>(settings.box_pos[5].x, 0)),
                   uint16_t(std::max<int16_t>(settings.box_pos[5].y, 0))};
    const help_context* was = cur_help_context;
    if (help_wanted) {
        prompt_help.x = int16_t(at.x);
        prompt_help.y = int16_t(at.y + prompt_box_rows);
        set_help_context(&prompt_help);
    }
    // A screen narrower or lower than the box moves it towards the top
    // left, never off the screen.
    const int16_t width = std::min<int16_t>(box_width(label, max_length), std::max<int16_t>(screen.cols, 3));
    const uint16_t left = uint16_t(std::min<int>(at.x, std::max(0, screen.cols - width)));
    const uint16_t top = uint16_t(std::min<int>(at.y, std::max(0, screen.rows - prompt_box_rows)));
    const uint8_t* colours = settings.colour_table[colours_dialog];
    mem_handle box = open_window(prompt_box_rows, uint16_t(width), top, left);
    fill_rect(box, 0, prompt_box_rows - 1, 0, uint16_t(width - 1), cell(' ' | colours[role_normal] << 8));
    draw_frame(box, frame_single, colours[role_border]);
    put_text_n(box, 1, 1, label, uint16_t(width - 2));
    raise_window(box);

    const int16_t edit_options = int16_t(options | edit_draw | edit_push_end_key);
    edit_line(box, 2, 1, int16_t(width - 2), text, max_length, colours, edit_options);

    close_window(box);
    if (help_wanted) set_help_context(was);
    return read_key() == key_esc ? 0 : 1;
}

int16_t prompt_number(const char* label, int16_t* value, int16_t lowest, int16_t highest, bool help_wanted) {
    int64_t v = *value;
    if (!prompt_range(label, &v, lowest, highest, number_prompt_length, help_wanted)) return 0;
    *value = int16_t(v);
    return 1;
}

int16_t prompt_long(const char* label, int32_t* value, int32_t lowest, int32_t highest, bool help_wanted) {
    int64_t v = *value;
    if (!prompt_range(label, &v, lowest, highest, long_prompt_length, help_wanted)) return 0;
    *value = int32_t(v);
    return 1;
}

int16_t ask(const prompt_desc& p, char* text) { return prompt_line(p.label, text, p.max_length, p.options, p.help); }

int16_t ask(const prompt_desc& p, int16_t* value) {
    return prompt_number(p.label, value, int16_t(p.lowest), int16_t(p.highest), p.help);
}

int16_t ask(const prompt_desc& p, int32_t* value) { return prompt_long(p.label, value, p.lowest, p.highest, p.help); }

int16_t ask(const prompt_desc& p, int32_t* value, int32_t highest) {
    return prompt_long(p.label, value, p.lowest, highest, p.help);
}
