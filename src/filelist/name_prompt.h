#pragma once
#include <cstddef>
#include <cstdint>

// The file-name prompts: "Load:" and "Save:", their answers completed to
// full paths of up to 255 bytes. A name that would be longer is refused
// with "Filename is too long" and the prompt opens again on the text as
// typed, as it does for a name that names no single file.

// With initial (may be null), the "Load:" prompt on that text; then name
// is completed against default_dir (none: left as typed). A name with "*"
// or "?" would open the filelist; until there is one such a name is
// refused. Without initial, name itself is taken and completed, and a
// refusal ends the call. 1 with a name in name (name_size bytes), 0 when
// cancelled or refused.
int16_t prompt_load_name(const char* initial, char* name, size_t name_size, const char* default_dir);

// The "Save:" prompt on name. For a sheet without a name the answer is
// completed against default_dir; otherwise it is a pattern applied to the
// old name ("*.bak" on /src/main.txt gives /src/main.bak, other.txt gives
// /src/other.txt), relative to default_dir when it begins with ".". An
// unchanged text keeps the name. A result with wildcards left in it, or
// an empty answer, is refused. 1 with the name in name, 0 when cancelled.
int16_t prompt_save_name(char* name, size_t name_size, const char* default_dir);
