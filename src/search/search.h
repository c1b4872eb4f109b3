#pragma once
#include <cstdint>
#include <string_view>

// The literal search engine: finds a text in the current sheet line by line,
// forward or backward, over the whole sheet from a mark or only inside the
// block, and can replace what it finds, asking about each match through a
// callback. Matching is byte for byte; the only options are folding a-z onto
// A-Z and whole words.

// Option bits (settings.search_flags and what the commands add).
constexpr int16_t search_mode_bits = 0x000F;      // the view's block mode
constexpr int16_t search_in_block = 0x10;
constexpr int16_t search_query_replace = 0x20;
constexpr int16_t search_delete_only = 0x40;      // replace by deleting only
constexpr int16_t search_ignore_case = 0x80;
constexpr int16_t search_whole_words = 0x100;

// Answers of the query callback.
constexpr int16_t query_yes = 1;   // Y
constexpr int16_t query_no = 2;    // N
constexpr int16_t query_once = 3;  // O: replace this one, then stop
constexpr int16_t query_all = 4;   // A
constexpr int16_t query_esc = 5;   // Esc

// Asks about one replacement: the marks of the match's start and end, the
// match, the replacement and whether the run is limited to the block.
using query_fn = int16_t (*)(uint16_t start_mark, uint16_t end_mark, std::string_view match,
                             std::string_view replacement, bool in_block);

// Letters and "_"; digits are not word characters here.
constexpr bool is_search_word_char(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

struct match_result {
    bool found = false;
    int32_t start = 0;  // offsets in the area
    int32_t end = 0;    // just past the match
};

// area: a line's text from the left column to its end. Candidates begin at
// or after `start` (forward) or at or before it (backward) and end at or
// before `limit` (an offset in the area). The area's first position counts
// as a word start; the end of the area as a non-word character.
match_result match_forward(std::string_view area, int32_t start, std::string_view pattern, int32_t limit,
                           int16_t options);
match_result match_backward(std::string_view area, int32_t start, std::string_view pattern, int32_t limit,
                            int16_t options);

// One line of a run: 1 when the run is to stop here (a match of a plain
// search, the user's stop, Esc), 0 when the line is done. right -1 means the
// line's end; so does start -1 backward.
int16_t search_line_forward(uint32_t line, int32_t start, int32_t left, int32_t right);
int16_t search_line_backward(uint32_t line, int32_t start, int32_t left, int32_t right);

// The replacement of the match at the position mark: 0 to stop the run.
int16_t replace_step(int32_t match_start, int32_t match_length);

// A run over the current sheet from the position mark (moved to each match;
// end_mark takes each match's end). replacement null: a plain search, which
// stops at the first match. Block marks only count with search_in_block.
// Returns the matches found; 32 bits, since a sheet can hold more than
// 65535 of them.
uint32_t run_search(std::string_view pattern, const char* replacement, uint16_t position_mark, uint16_t end_mark,
                    uint16_t block_first, uint16_t block_second, int16_t direction, int16_t options,
                    query_fn query);

// Replacements made by the last run.
uint32_t search_replace_count();
