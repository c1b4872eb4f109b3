#pragma once
#include <cstdint>
#include <string_view>

// The user's side of searching: the find and replacement texts, the
// Search and Replace commands with their prompts, the repeat keys, the
// option toggles of the Search menu and the box that asks about each
// replacement.

constexpr int16_t search_text_max = 80;

// Kept for the whole run, edited in place by the "Find:" and "Replace:"
// prompts.
extern char find_text[search_text_max + 1];
extern char replace_text[search_text_max + 1];

// What the repeat keys do again.
constexpr int16_t last_was_search = 0;
constexpr int16_t last_was_replace = 1;
constexpr int16_t last_was_nothing = 2;
extern int16_t last_operation;

// The common run: pattern null repeats the last pattern. 1 when a plain
// search moved the cursor to a match.
int16_t find_command(const char* pattern, const char* replacement, int16_t direction, int16_t options,
                     bool repeat);

void search_command();     // "Find:", then search in search_direction
void replace_command();    // "Find:", "Replace:", then replace
void search_next();        // Ctrl-N: again, forward
void search_previous();    // Ctrl-V: again, backward
// The Search menu's toggles.
void toggle_search_direction();
void toggle_case_sensitive();
void toggle_whole_words();
void toggle_query_replace();

// The query callback of a replacement run: Y 1, N 2, O 3, A 4, Esc 5.
int16_t query_box(uint16_t start_mark, uint16_t end_mark, std::string_view match, std::string_view replacement,
                  bool in_block);
