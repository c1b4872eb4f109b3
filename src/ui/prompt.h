#pragma once
#include <cstdint>

#include "ui/line_input.h"

// Prompts: a small box with a label and a one-line field, at box_pos[5].
// The field edits the caller's buffer in place, so after Esc the buffer
// holds what was typed.

// 1 when the user ended with Enter, 0 with Esc. text holds at least
// max_length + 1 bytes. With help_wanted, F1 shows the prompts' help
// subject while the box is open.
int16_t prompt_line(const char* label, char* text, int16_t max_length, int16_t options, bool help_wanted);

// A number from lowest to highest, starting from *value: the prompt asks
// again (with the text as typed) until the number is in range. 1 when a
// value was stored, 0 when the user left with Esc (*value unchanged). Only
// digits and signs can be typed; the text is read as a decimal number
// (leading blanks, a sign, the digits up to anything else; none is 0).
int16_t prompt_number(const char* label, int16_t* value, int16_t lowest, int16_t highest, bool help_wanted);
int16_t prompt_long(const char* label, int32_t* value, int32_t lowest, int32_t highest, bool help_wanted);

// The longest texts prompt_number and prompt_long take.
constexpr int16_t number_prompt_length = 6;
constexpr int16_t long_prompt_length = 11;

// The prompts of the editor, each named once so that every place that asks
// asks the same way.
enum class prompt_kind : uint8_t { text, number, long_number };

struct prompt_desc {
    const char* label;
    prompt_kind kind;
    int16_t max_length;  // text prompts: most characters the buffer takes
    int16_t options;     // text prompts: the edit options
    bool help;
    int32_t lowest;      // number prompts: the range
    int32_t highest;     // (for "Goto line:" the caller gives it)
};

// File names: full paths of up to 255 bytes, and no folding to capitals
// (file names are case-sensitive here).
constexpr prompt_desc prompt_load{"Load:", prompt_kind::text, 255, edit_replace, false, 0, 0};
constexpr prompt_desc prompt_save{"Save:", prompt_kind::text, 255, edit_replace, true, 0, 0};
constexpr prompt_desc prompt_tab_size{"Tab size:", prompt_kind::number, 0, 0, true, 0, 255};
constexpr prompt_desc prompt_adjust{"Adjust:", prompt_kind::number, 0, 0, true, -256, 256};
constexpr prompt_desc prompt_goto_line{"Goto line:", prompt_kind::long_number, 0, 0, false, 1, 0};
constexpr prompt_desc prompt_def_extension{"Default file extension:", prompt_kind::text, 3,
                                           edit_capitals | edit_replace, true, 0, 0};
// The texts of the settings block keep their 80-byte fields.
constexpr prompt_desc prompt_printer_file{"Printer file:", prompt_kind::text, 79, 0, true, 0, 0};
constexpr prompt_desc prompt_printer_setup{"Printer Setup String:", prompt_kind::text, 39, 0, true, 0, 0};
constexpr prompt_desc prompt_backup_spec{"Backup file spec:", prompt_kind::text, 79, 0, true, 0, 0};
constexpr prompt_desc prompt_temp_spec{"Temporary file spec:", prompt_kind::text, 79, 0, true, 0, 0};
constexpr prompt_desc prompt_help_file{"Help file name:", prompt_kind::text, 79, 0, true, 0, 0};
constexpr prompt_desc prompt_shell_command{"Shell command:", prompt_kind::text, 79, edit_insert, false, 0, 0};
// The search strings have 81-byte buffers.
constexpr prompt_desc prompt_find{"Find:", prompt_kind::text, 80, edit_replace, true, 0, 0};
constexpr prompt_desc prompt_replace{"Replace:", prompt_kind::text, 80, edit_replace, true, 0, 0};

// A text prompt of the table on the caller's buffer (max_length + 1 bytes).
int16_t ask(const prompt_desc& p, char* text);
// A number prompt of the table over its own range.
int16_t ask(const prompt_desc& p, int16_t* value);
int16_t ask(const prompt_desc& p, int32_t* value);
// A number prompt whose highest value is known only when it asks.
int16_t ask(const prompt_desc& p, int32_t* value, int32_t highest);
