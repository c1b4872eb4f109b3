/*
 * Compares the global settings block with a fixed 824-byte layout, byte for byte, so a field that
 * moves or a default that changes fails at a known offset. The expected bytes stand in three
 * tables for plain fields, box positions and colours, and expect_default_image checks the live
 * block against all of them. Tests overwrite the block freely, so the fixture resets it before and
 * after each one.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const uint8_t* image() {
    return reinterpret_cast<const uint8_t*>(&settings);
}

// Returns a copy, so a snapshot keeps its bytes when the block changes later. Nothing checks the
// range: offset + count must stay within the block.
std::vector<uint8_t> bytes_at(size_t offset, size_t count) {
    return std::vector<uint8_t>(image() + offset, image() + offset + count);
}

// Zero-padded to the field's width, so stale bytes after the text also fail a comparison. The text
// must not be longer than width: "C" in 4 gives 43 00 00 00 in hex.
std::vector<uint8_t> text_field(const std::string& text, size_t width) {
    std::vector<uint8_t> v(width, 0);
    std::memcpy(v.data(), text.data(), text.size());
    return v;
}

struct image_case {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
};

// The defaults as they lie in the settings file.
const std::vector<image_case>& default_image() {
    // Numbers are 16-bit with the low byte first, so {0xA0, 0x00} is 0x00A0. Apart from the view
    // layouts, of which only the first and last are listed, each entry starts where the one before
    // it ends: 154 + 80 = 234.
    static const std::vector<image_case> cases = {
        {"view margins and flags", 136, {1, 0, 1, 0, 3, 0}},
        {"page margin to block mode", 142, {0, 0, 0, 0, 1, 0, 0, 0}},
        {"reserved 150", 150, {9, 0}},
        {"tab_size", 152, {4, 0}},
        {"backup_spec", 154, text_field("*.BAK", 80)},
        {"temp_spec", 234, text_field("*.S$", 80)},
        {"help_path", 314, text_field("", 80)},
        {"editor_flags", 394, {2, 0}},
        {"reserved 396 and numlock_on", 396, {0, 0, 0, 0}},
        {"first view layout", 400, {24, 0, 80, 0, 0, 0, 0, 0}},
        {"last view layout", 600, {24, 0, 80, 0, 0, 0, 0, 0}},
        {"search_flags", 608, {0xA0, 0x00}},
        {"search_direction", 610, {1, 0}},
        {"def_extension", 612, text_field("C", 4)},
        {"filelist sort, order, attrs", 616, {0, 0, 1, 0, 0x21, 0}},
        {"printer_setup", 622, text_field("", 40)},
        {"printer_file", 662, text_field("PRN", 80)},
        {"run_command", 742, text_field("cc %n", 80)},
        {"run_flags", 822, {7, 0}},
    };
    return cases;
}

// The x and y of each box. Only low bytes are listed, as the check supplies a zero high byte: {30,
// 7} is expected as 30, 0, 7, 0.
constexpr uint8_t box_defaults[16][2] = {
    {0, 0}, {0, 0},  {30, 7}, {10, 8}, {5, 2},  {1, 1},  {0, 0},  {10, 5},
    {2, 2}, {8, 2}, {11, 2}, {15, 2}, {36, 2}, {29, 2}, {22, 2}, {37, 2},
};

using colour_image = std::vector<std::vector<uint8_t>>;

// Written out as literals rather than taken from colour_defaults, so a change to that table is
// noticed too.
const colour_image colour_image_default = {
    {0x6F, 0x0E, 0x6F, 0x1E, 0x6F, 0x00}, {0x0F, 0x3F, 0x70, 0x07, 0x1F, 0x00},
    {0x4F, 0x70, 0x4E, 0x4F, 0x4E, 0x00}, {0x4E, 0x07, 0x70, 0x07, 0x70, 0x00},
    {0x70, 0x07, 0x7F, 0x71, 0x78, 0x00}, {0x70, 0x0F, 0x71, 0x1F, 0x78, 0x74},
    {0x70, 0x1F, 0x70, 0x07, 0x03, 0x00}, {0x0F, 0x30, 0x0A, 0x07, 0x02, 0x00},
    {0x1E, 0x70, 0x30, 0x0F, 0x17, 0x00}, {0x6E, 0x70, 0x30, 0x0F, 0x6E, 0x00},
    {0x70, 0x1F, 0x07, 0x30, 0x78, 0x00}, {0x30, 0x1F, 0x0B, 0x70, 0x30, 0x00},
};

// Twelve entries of 6 bytes from offset 64 end at 136, where the plain fields begin.
void expect_colour_image(const colour_image& want) {
    for (size_t e = 0; e < 12; ++e) EXPECT_EQ(bytes_at(64 + 6 * e, 6), want[e]) << "colour entry " << e;
}

void expect_default_image() {
    for (const image_case& c : default_image())
        EXPECT_EQ(bytes_at(c.offset, c.bytes.size()), c.bytes) << c.what;
    for (size_t b = 0; b < 16; ++b)
        EXPECT_EQ(bytes_at(4 * b, 4), (std::vector<uint8_t>{box_defaults[b][0], 0, box_defaults[b][1], 0}))
            << "box_pos " << b;
    expect_colour_image(colour_image_default);
    // Covers the layouts between the two in the table: view 25 lies at 400 + 8 * 25 = 600 and ends
    // at 608, where search_flags starts.
    for (size_t v = 0; v < 26; ++v)
        EXPECT_EQ(bytes_at(400 + 8 * v, 8), (std::vector<uint8_t>{24, 0, 80, 0, 0, 0, 0, 0}))
            << "view layout " << v;
}

class settings_test : public testing::Test {
protected:
    void SetUp() override { reset_settings(); }
    void TearDown() override { reset_settings(); }
};

TEST_F(settings_test, block_is_the_file_image) {
    EXPECT_EQ(sizeof settings, 824u);
    expect_default_image();
}

TEST_F(settings_test, default_colour_table_is_the_colour_set) {
    EXPECT_EQ(std::memcmp(settings.colour_table, colour_defaults, sizeof colour_defaults), 0);
    EXPECT_EQ(bytes_at(64 + 6 * colours_status, 6), colour_image_default[3]);
    EXPECT_EQ(bytes_at(64 + 6 * colours_help, 6), colour_image_default[5]);
}

TEST_F(settings_test, colour_defaults_replace_only_the_colour_table) {
    // The filler makes sure the colours found later were written by the calls below and not left
    // over from the reset.
    std::memset(settings.colour_table, 0x55, sizeof settings.colour_table);
    const std::vector<uint8_t> before_table = bytes_at(0, 64);
    // With the 64 bytes before the table, this takes in everything outside it, and both are
    // compared only after the two switches.
    const std::vector<uint8_t> after_table = bytes_at(136, 824 - 136);

    use_colour_defaults(0);
    const std::vector<uint8_t> mono = {0x1F, 0x0A, 0x70, 0x07, 0x10, 0x00};
    // In the mono set the status and help entries have colours of their own; the other ten are
    // alike.
    for (size_t e = 0; e < 12; ++e) {
        if (e == colours_status) {
            EXPECT_EQ(bytes_at(64 + 6 * e, 6), (std::vector<uint8_t>{0x70, 0x07, 0x07, 0x70, 0x00, 0x00}));
        } else if (e == colours_help) {
            EXPECT_EQ(bytes_at(64 + 6 * e, 6), (std::vector<uint8_t>{0x07, 0x70, 0x01, 0x70, 0x0F, 0x0F}));
        } else {
            EXPECT_EQ(bytes_at(64 + 6 * e, 6), mono) << "entry " << e;
        }
    }
    EXPECT_EQ(std::memcmp(settings.colour_table, mono_defaults, sizeof mono_defaults), 0);

    use_colour_defaults(1);
    expect_colour_image(colour_image_default);

    EXPECT_EQ(bytes_at(0, 64), before_table);
    EXPECT_EQ(bytes_at(136, 824 - 136), after_table);
}

TEST_F(settings_test, reset_restores_every_field_and_clears_write_eof) {
    std::memset(&settings, 0xAB, sizeof settings);
    // write_eof lies outside the settings block, so the memset does not reach it and it needs its
    // own non-zero start.
    write_eof = 1;
    reset_settings();
    expect_default_image();
    EXPECT_EQ(std::memcmp(settings.colour_table, colour_defaults, sizeof colour_defaults), 0);
    EXPECT_EQ(write_eof, 0);
}

// Reads the defaults through the named members, which ties the byte offsets above to the fields
// that code uses.
TEST_F(settings_test, fields_read_as_their_owners_expect) {
    EXPECT_EQ(settings.tab_size, 4);
    EXPECT_EQ(settings.editor_flags & editor_safe_save, editor_safe_save);
    EXPECT_EQ(settings.editor_flags & (editor_backup | editor_expand_tabs), 0);
    EXPECT_EQ(settings.search_direction, 1);
    EXPECT_STREQ(settings.run_command, "cc %n");
    EXPECT_STREQ(settings.printer_file, "PRN");
    EXPECT_EQ(settings.box_pos[2].x, 30);
    EXPECT_EQ(settings.box_pos[2].y, 7);
    EXPECT_EQ(settings.view_layouts[25].width, 80);
    EXPECT_EQ(write_eof, 0);
}

}  // namespace
