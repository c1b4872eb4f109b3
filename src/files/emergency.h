#pragma once

// The last way to keep the user's text when the editor must end at once (the
// terminal hung up, the system shuts down, memory ran out): every modified
// sheet is written beside its file as NAME.save (NAME.save.1, ... when that
// exists), an unnamed one as tov.PID.save in the current directory. The
// files themselves are never touched, no question is asked and no box is
// shown: nobody may be there to answer.
void emergency_save();
