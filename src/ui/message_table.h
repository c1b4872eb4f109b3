#pragma once
#include <cstdint>

// Every notice, warning and error the editor shows, named by (group, code).
// The severity follows from the code: below 100 a notice, below 200 a
// warning, else an error.
struct message_row {
    int16_t group;
    int16_t code;
    const char* line1;  // null when absent
    const char* line2;
};

// In stored order, ended by a row of group and code -1.
extern const message_row message_table[];

// The first row with that group and code, or the terminator row.
const message_row& find_message(int16_t group, int16_t code);

// "Notice:", "Warning:" or "Error:".
const char* severity_label(int16_t code);
