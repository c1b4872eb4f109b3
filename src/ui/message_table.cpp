/*
 * Keeps the editor's message texts in one constant table and finds a row by its pair of numbers.
 * find_message walks the table from the top and relies on the closing row of -1 and -1 to stop, so
 * that row must stay last. severity_label does not look at the table: it works from the code
 * alone, and so answers for codes that have no row too. The rows are constant, so a reference or
 * text pointer taken from them stays valid while the program runs.
 */
#include "ui/message_table.h"

// Texts exactly as the editor has always shown them, slips included.
const message_row message_table[] = {
    {0, 0, "Test message", "Doesn't mean anything"},
    {2, 1, "File could not be loaded.", nullptr},
    {2, 100, "File has unsaved changes.", "Save file?"},
    {2, 101, "File is too big, maximum is 256K lines ", "File Save will overwrite original and truncate"},
    {2, 102, "Lines longer than 8184 characters were split", "File Save will write them as several lines"},
    {2, 103, "Line ends of more than one kind in file", "File Save will write one kind"},
    {2, 104, "File was cut at 262144 lines when loaded", "Saving it over itself drops the rest"},
    {2, 200, "Could not open output file", "File NOT saved"},
    {2, 201, "Error writing to file", "File NOT saved"},
    {2, 203, "File has no name!", nullptr},
    {2, 204, "could not move file to backup", nullptr},
    {2, 205, "Cannot find TOV.HLP, please put it in a subdirectory", "in your PATH"},
    {2, 206, "Could not replace the file; the text is in", "the file named above"},
    {2, 207, "Not a regular file: a named pipe (FIFO)", "File NOT read"},
    {2, 208, "Not a regular file: a socket", "File NOT read"},
    {2, 209, "Not a regular file: a character device", "File NOT read"},
    {2, 210, "Not a regular file: a block device", "File NOT read"},
    {2, 211, "Error writing to file; it may be damaged", "File NOT saved"},
    {2, 212, "The file may be damaged; its old text is in", "the file named above"},
    {3, 100, "Are you sure?", ""},
    {3, 101, "Destination file already exists;", "Overwrite it anyway?"},
    {3, 102, "Are you sure you want to modify file attributes?", ""},
    {3, 200, "Disk Error!", "Unable to complete operation"},
    {3, 201, "Cannot copy file to itself!", "Operation aborted"},
    {3, 202, "No files selected for multi-file operation", ""},
    {3, 204, "Error accessing DOS service", nullptr},
    {4, 1, "No block defined.", nullptr},
    {4, 200, "Heap full!", "Cannot allocate scrap buffer"},
    {4, 201, "No current scrap buffer", nullptr},
    {4, 202, "Bad block command:  active sheet == scrap sheet", nullptr},
    {5, 200, "File has no name", "Cannot save"},
    {8, 200, "Unable to compile search expression", ""},
    {8, 201, "Unable to allocate memory for", "search expression"},
    {8, 202, "No search/replace strings specified", nullptr},
    {9, 200, "already recording a macro.", "cannot nest recording sessions"},
    {10, 200, "Filename is too long", nullptr},
    {10, 201, "You must set a filelist first", nullptr},
    {11, 1, "Unable to load settings", nullptr},
    {11, 200, "Unable to save settings", nullptr},
    {12, 200, "DOS Critical Error", nullptr},
    {13, 200, "Subject not fouund in help file", nullptr},
    {13, 201, "Error reading from help file", nullptr},
    {13, 202, "Corrupted help file", nullptr},
    {13, 203, "No help on help availiable", nullptr},
    {20, 200, "#<line> option given with no file loaded", nullptr},
    {20, 201, "bad option switch", nullptr},
    {20, 202, "could not shell", nullptr},
    {30, 1, "error parsing filename", nullptr},
    {-1, -1, nullptr, nullptr},
};

// A linear search that tests for the closing row before the wanted pair, so it ends on a match or
// on the last row. (2, 201) stops at "Error writing to file"; (2, 202) has no row and runs on to
// the end. Both numbers must match, since codes repeat between groups: 200 stands in groups 2, 3
// and 4, among others.
const message_row& find_message(int16_t group, int16_t code) {
    const message_row* row = message_table;
    while (!(row->group == -1 && row->code == -1) && !(row->group == group && row->code == code)) ++row;
    // A miss still gives a row: it shows by its group and code of -1, or by a null line1, which no
    // other row has.
    return *row;
}

// The tests run upwards, so each needs just its upper bound: 99 is a notice, 100 and 199 are
// warnings, 200 is an error. A negative code falls under the first test.
const char* severity_label(int16_t code) {
    if (code < 100) return "Notice:";
    if (code < 200) return "Warning:";
    return "Error:";
}
