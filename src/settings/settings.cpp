/*
 * Keeps the live settings block and the built-in defaults behind it. The defaults are put together
 * at compile time; the live block starts as a copy of them, and reset_settings copies them in
 * again. The asserts tie the struct to the settings file's layout, so a field that moves stops the
 * build. The monochrome colours lie outside the default block and come in only through
 * use_colour_defaults, so a reset brings the colour set back and a monochrome screen needs that
 * call again.
 */
#include "settings/settings.h"

#include <bit>
#include <cstring>
#include <string_view>

// The block is the settings file's image: fields must sit where the file
// puts them, words in the file's byte order.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(settings_block) == 824);
static_assert(offsetof(settings_block, box_pos) == 0);
// Each offset is the sum of the fields before it: 16 points of 4 bytes end at 64, and 12 sets of 6
// colour bytes after them end at 136, where the margins begin.
static_assert(offsetof(settings_block, colour_table) == 64);
static_assert(offsetof(settings_block, view_margin_top) == 136);
static_assert(offsetof(settings_block, view_margin_bottom) == 138);
static_assert(offsetof(settings_block, view_flags) == 140);
static_assert(offsetof(settings_block, page_margin) == 142);
static_assert(offsetof(settings_block, view_default) == 144);
static_assert(offsetof(settings_block, old_page_keys) == 146);
static_assert(offsetof(settings_block, block_mode) == 148);
static_assert(offsetof(settings_block, reserved_150) == 150);
static_assert(offsetof(settings_block, tab_size) == 152);
static_assert(offsetof(settings_block, backup_spec) == 154);
static_assert(offsetof(settings_block, temp_spec) == 234);
static_assert(offsetof(settings_block, help_path) == 314);
static_assert(offsetof(settings_block, editor_flags) == 394);
static_assert(offsetof(settings_block, reserved_396) == 396);
static_assert(offsetof(settings_block, numlock_on) == 398);
static_assert(offsetof(settings_block, view_layouts) == 400);
static_assert(offsetof(settings_block, search_flags) == 608);
static_assert(offsetof(settings_block, search_direction) == 610);
static_assert(offsetof(settings_block, def_extension) == 612);
static_assert(offsetof(settings_block, filelist_sort) == 616);
static_assert(offsetof(settings_block, filelist_order) == 618);
static_assert(offsetof(settings_block, filelist_attrs) == 620);
static_assert(offsetof(settings_block, printer_setup) == 622);
static_assert(offsetof(settings_block, printer_file) == 662);
static_assert(offsetof(settings_block, run_command) == 742);
static_assert(offsetof(settings_block, run_flags) == 822);

// Rows follow colour_entry and columns colour_role, so [colours_menu][role_cursor] is 0x3F. The
// extern declaration in the header gives this table external linkage; without it a constexpr table
// would be local to one source file.
constexpr uint8_t colour_defaults[12][6] = {
    {0x6F, 0x0E, 0x6F, 0x1E, 0x6F, 0x00},  // filelist
    {0x0F, 0x3F, 0x70, 0x07, 0x1F, 0x00},  // menu
    {0x4F, 0x70, 0x4E, 0x4F, 0x4E, 0x00},  // redbox
    {0x4E, 0x07, 0x70, 0x07, 0x70, 0x00},  // status line
    {0x70, 0x07, 0x7F, 0x71, 0x78, 0x00},  // dialog
    {0x70, 0x0F, 0x71, 0x1F, 0x78, 0x74},  // help
    {0x70, 0x1F, 0x70, 0x07, 0x03, 0x00},  // ASCII box
    {0x0F, 0x30, 0x0A, 0x07, 0x02, 0x00},  // unused
    {0x1E, 0x70, 0x30, 0x0F, 0x17, 0x00},  // view set 1
    {0x6E, 0x70, 0x30, 0x0F, 0x6E, 0x00},  // view set 2
    {0x70, 0x1F, 0x07, 0x30, 0x78, 0x00},  // view set 3
    {0x30, 0x1F, 0x0B, 0x70, 0x30, 0x00},  // view set 4
};

constexpr uint8_t mono_defaults[12][6] = {
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // filelist
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // menu
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // redbox
    {0x70, 0x07, 0x07, 0x70, 0x00, 0x00},  // status line
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // dialog
    {0x07, 0x70, 0x01, 0x70, 0x0F, 0x0F},  // help
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // ASCII box
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // unused
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // view set 1
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // view set 2
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // view set 3
    {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00},  // view set 4
};

namespace {

// Writes every byte of the field, zeros after the text, since the block is saved byte for byte.
// "C" in a 4-byte field becomes 'C', 0, 0, 0. A text of N or more characters is cut to N and has
// no closing zero.
template <std::size_t N>
constexpr void put_text(char (&field)[N], std::string_view text) {
    for (std::size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : '\0';
}

constexpr settings_block make_defaults() {
    settings_block s{};
    constexpr screen_point boxes[16] = {
        {0, 0},  {0, 0},  {30, 7}, {10, 8}, {5, 2},   {1, 1},   {0, 0},   {10, 5},
        {2, 2},  {8, 2},  {11, 2}, {15, 2}, {36, 2},  {29, 2},  {22, 2},  {37, 2},
    };
    for (int i = 0; i < 16; ++i) s.box_pos[i] = boxes[i];
    for (int i = 0; i < 12; ++i)
        for (int r = 0; r < 6; ++r) s.colour_table[i][r] = colour_defaults[i][r];
    s.view_margin_top = 1;
    s.view_margin_bottom = 1;
    s.view_flags = 3;
    s.page_margin = 0;
    s.view_default = 0;
    s.old_page_keys = 1;
    s.block_mode = 0;
    s.reserved_150 = 9;
    s.tab_size = 4;
    put_text(s.backup_spec, "*.BAK");
    put_text(s.temp_spec, "*.S$");
    put_text(s.help_path, "");
    // Safe save alone is on; the backup and tab expansion bits start off.
    s.editor_flags = editor_safe_save;
    s.reserved_396 = 0;
    s.numlock_on = 0;
    // The values go in struct order, height first: 24 rows by 80 columns at the top left corner.
    for (view_layout& v : s.view_layouts) v = {24, 80, 0, 0};
    s.search_flags = 0x00A0;
    s.search_direction = 1;
    put_text(s.def_extension, "C");
    s.filelist_sort = 0;
    s.filelist_order = 1;
    s.filelist_attrs = 0x21;
    put_text(s.printer_setup, "");
    put_text(s.printer_file, "PRN");
    put_text(s.run_command, "cc %n");
    s.run_flags = 7;
    return s;
}

constexpr settings_block default_settings = make_defaults();

}  // namespace

// The initialiser is a constant expression, so the block is already filled before any start-up
// code of other sources can read it.
settings_block settings = default_settings;
int16_t write_eof = 0;

// Any nonzero value picks the colour set. Both tables have the 72 bytes of colour_table, so one
// copy replaces all twelve entries, including colours the user changed; the other settings stay.
void use_colour_defaults(int colour) {
    std::memcpy(settings.colour_table, colour ? colour_defaults : mono_defaults,
                sizeof settings.colour_table);
}

void reset_settings() {
    settings = default_settings;
    // Not part of the block, so the assignment above does not reach it.
    write_eof = 0;
}
