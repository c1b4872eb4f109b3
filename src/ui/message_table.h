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

// The name of each (group, code) of the table, for the places that show it.
struct message_id {
    int16_t group;
    int16_t code;
};

constexpr message_id msg_test{0, 0};
constexpr message_id msg_load_failed{2, 1};
constexpr message_id msg_unsaved_changes{2, 100};
constexpr message_id msg_too_many_lines{2, 101};
constexpr message_id msg_long_lines_split{2, 102};
constexpr message_id msg_mixed_line_ends{2, 103};
constexpr message_id msg_cut_when_loaded{2, 104};
constexpr message_id msg_cannot_open_output{2, 200};
constexpr message_id msg_write_error{2, 201};
constexpr message_id msg_no_file_name{2, 203};
constexpr message_id msg_backup_failed{2, 204};
constexpr message_id msg_no_help_file{2, 205};
constexpr message_id msg_replace_failed{2, 206};
constexpr message_id msg_not_read_fifo{2, 207};
constexpr message_id msg_not_read_socket{2, 208};
constexpr message_id msg_not_read_char_device{2, 209};
constexpr message_id msg_not_read_block_device{2, 210};
constexpr message_id msg_write_error_file_damaged{2, 211};
constexpr message_id msg_old_text_kept{2, 212};
constexpr message_id msg_are_you_sure{3, 100};
constexpr message_id msg_destination_exists{3, 101};
constexpr message_id msg_modify_attributes{3, 102};
constexpr message_id msg_disk_error{3, 200};
constexpr message_id msg_copy_to_itself{3, 201};
constexpr message_id msg_no_files_selected{3, 202};
constexpr message_id msg_system_service_error{3, 204};
constexpr message_id msg_no_block{4, 1};
constexpr message_id msg_scrap_heap_full{4, 200};
constexpr message_id msg_no_scrap{4, 201};
constexpr message_id msg_block_on_scrap{4, 202};
constexpr message_id msg_save_no_name{5, 200};
constexpr message_id msg_bad_search_expression{8, 200};
constexpr message_id msg_search_memory{8, 201};
constexpr message_id msg_no_search_strings{8, 202};
constexpr message_id msg_already_recording{9, 200};
constexpr message_id msg_name_too_long{10, 200};
constexpr message_id msg_no_filelist{10, 201};
constexpr message_id msg_settings_not_loaded{11, 1};
constexpr message_id msg_settings_not_saved{11, 200};
constexpr message_id msg_critical_error{12, 200};
constexpr message_id msg_help_subject_missing{13, 200};
constexpr message_id msg_help_read_error{13, 201};
constexpr message_id msg_help_corrupt{13, 202};
constexpr message_id msg_no_help_on_help{13, 203};
constexpr message_id msg_line_without_file{20, 200};
constexpr message_id msg_bad_option{20, 201};
constexpr message_id msg_cannot_shell{20, 202};
constexpr message_id msg_bad_file_name{30, 1};

// In stored order, ended by a row of group and code -1.
extern const message_row message_table[];

// The first row with that group and code, or the terminator row.
const message_row& find_message(int16_t group, int16_t code);

// "Notice:", "Warning:" or "Error:".
const char* severity_label(int16_t code);
