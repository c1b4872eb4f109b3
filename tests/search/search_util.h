#pragma once
// Helpers for the search tests: the whole editor in a child process
// (block_test_util.h), runs of the engine made while the editor is idle,
// and the prompts answered as a user types them.

#include <optional>
#include <string>
#include <vector>

#include "block/block_test_util.h"
#include "search/search.h"
#include "search/search_commands.h"
#include "support/modal.h"
#include "text/marks.h"

namespace search_test {

using namespace block_test;

// A block given by its two ends, for runs that call the engine directly.
struct block_ends {
    int32_t mode;
    pos b, e;
};

struct run_outcome {
    uint32_t found;
    pos at;   // the cursor afterwards
    pos end;  // the end mark afterwards
};

inline uint16_t take_mark(pos p) {
    const uint16_t m = new_mark();
    mark* k = mark_at(m);
    k->row = p.row;
    k->col = p.col;
    return m;
}

// run_search from the cursor at `from`, as the commands call it, while
// the editor is idle.
inline run_outcome engine_run(const std::string& pattern, const char* replacement, pos from, int16_t direction,
                              int16_t options, std::optional<block_ends> block = std::nullopt,
                              query_fn query = nullptr) {
    put_cursor(from);
    const uint16_t end_mark = new_mark();
    uint16_t b = 0, e = 0;
    if (block) {
        b = take_mark(block->b);
        e = take_mark(block->e);
        options = int16_t(options | search_in_block | block->mode);
    }
    const uint32_t found =
        run_search(pattern, replacement, cv()->cursor_mark, end_mark, b, e, direction, options, query);
    const mark em = *mark_at(end_mark);
    free_mark(end_mark);
    if (block) {
        free_mark(b);
        free_mark(e);
    }
    return {found, cursor(), {em.row, em.col}};
}

// The message line's text as shown, without its leading blanks and padding.
inline std::string message_shown() {
    const std::string s = trimmed(screen_row(status_row));
    const size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? "" : s.substr(first);
}

// Keys for "Find:" (and "Replace:") answered with Enter.
inline std::vector<key_code> answer(const std::string& text) {
    std::vector<key_code> k = keys_of(text);
    k.push_back(key_enter);
    return k;
}

inline void feed(const std::vector<key_code>& k) {
    for (key_code c : k) keys({c});
}

}  // namespace search_test
