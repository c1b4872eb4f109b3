#pragma once
#include <cstddef>
#include <cstdint>

// All user settings in one 824-byte block, saved to and loaded from the
// settings file byte for byte; every field sits at a fixed offset. Words are
// little-endian 16-bit, texts zero-padded to their full width.

struct screen_point {
    int16_t x;
    int16_t y;
};

// Six attribute bytes, one per role.
enum colour_role : uint8_t {
    role_normal = 0,        // A: normal text
    role_cursor = 1,        // B: normal cursor, highlight bar
    role_block = 2,         // C: block text, help links
    role_block_cursor = 3,  // D: block cursor, current help link
    role_border = 4,        // E: border
    role_other = 5,         // F: titles and other emphasis
};
using colour_set = uint8_t[6];

// Entries of colour_table.
enum colour_entry : uint8_t {
    colours_filelist = 0,
    colours_menu = 1,
    colours_redbox = 2,
    colours_status = 3,
    colours_dialog = 4,
    colours_help = 5,
    colours_ascii = 6,
    colours_unused = 7,
    colours_view_first = 8,  // 8-11: the four sets new views take in turn
};

struct view_layout {
    int16_t height;
    int16_t width;
    int16_t left;
    int16_t top;
};

// settings.editor_flags
constexpr int16_t editor_backup = 1;
constexpr int16_t editor_safe_save = 2;
constexpr int16_t editor_expand_tabs = 4;

struct settings_block {
    screen_point box_pos[16];
    uint8_t colour_table[12][6];
    int16_t view_margin_top;
    int16_t view_margin_bottom;
    int16_t view_flags;
    int16_t page_margin;
    int16_t view_default;
    int16_t old_page_keys;
    int16_t block_mode;
    int16_t reserved_150;
    int16_t tab_size;
    char backup_spec[80];
    char temp_spec[80];
    char help_path[80];
    int16_t editor_flags;
    int16_t reserved_396;
    int16_t numlock_on;
    view_layout view_layouts[26];
    int16_t search_flags;
    int16_t search_direction;
    char def_extension[4];
    int16_t filelist_sort;
    int16_t filelist_order;
    int16_t filelist_attrs;
    char printer_setup[40];
    char printer_file[80];
    char run_command[80];
    int16_t run_flags;
};

extern settings_block settings;

// "Write EOF": beside the block, never saved, off at every start.
extern int16_t write_eof;

extern const uint8_t colour_defaults[12][6];
extern const uint8_t mono_defaults[12][6];

// 1: the colour defaults over the whole colour_table; 0: the monochrome ones.
void use_colour_defaults(int colour);

// Puts every field back to its default (the state at start-up).
void reset_settings();
