// Editing a real C file in the real program in a real terminal: typing,
// moving, deleting by line, word and character, saving with Alt-S and
// quitting with Alt-X; the file must then hold exactly the edited text.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/tmux.h"

namespace {

const std::string tov = TOV_BINARY;
const std::string source = "/usr/include/stdio.h";
const std::string name = "edited.h";

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    if (text.empty() || text.back() == '\n') lines.emplace_back();  // the loader's last empty line
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

// Where two texts part, line by line, for a failure message that does not
// print a whole file.
std::string first_difference(const std::string& got, const std::string& want) {
    const std::vector<std::string> g = split_lines(got), w = split_lines(want);
    for (size_t i = 0; i < std::max(g.size(), w.size()); ++i) {
        const std::string a = i < g.size() ? g[i] : "(none)", b = i < w.size() ? w[i] : "(none)";
        if (a != b) return "line " + std::to_string(i + 1) + ": got [" + a + "], want [" + b + "]";
    }
    return got.size() == want.size() ? "no difference" : "the line ends differ";
}

struct terminal_size {
    int cols, rows;
};

void PrintTo(const terminal_size& s, std::ostream* os) { *os << s.cols << "x" << s.rows; }

class terminal_edit : public testing::TestWithParam<terminal_size> {};

TEST_P(terminal_edit, a_c_file_is_edited_saved_and_holds_the_expected_bytes) {
    std::ifstream in(source, std::ios::binary);
    ASSERT_TRUE(in) << source;
    std::stringstream original;
    original << in.rdbuf();
    std::vector<std::string> lines = split_lines(original.str());
    ASSERT_GT(lines.size(), 8u);

    tmux_session t(GetParam().cols, GetParam().rows);
    std::ofstream(t.dir + "/" + name, std::ios::binary) << original.str();
    t.run(tov + " " + name + "; echo \"status=$?\"");
    ASSERT_TRUE(t.wait_for_format("#{alternate_on}", "1")) << t.capture();
    ASSERT_TRUE(t.wait_for_text(name)) << "the status line names the file: " << t.capture();

    // A comment line above the first line: Enter inside the line, and
    // auto-indent finds no indentation above.
    t.send("/* edited */", true);
    t.send("Enter");
    lines.insert(lines.begin(), "/* edited */");
    ASSERT_TRUE(t.wait_for_text("/* edited */")) << t.capture();

    // Three lines down, a remark after the end of the line.
    t.send("Down Down Down End");
    t.send(" // x", true);
    lines[4] += " // x";

    // The next line goes.
    t.send("Down C-y");
    lines.erase(lines.begin() + 5);

    // At the last line: a statement typed, a word and then a blank with a
    // sign deleted to the left, a word typed and its last character taken
    // back. (No ";": tmux reads one ending an argument as its own.)
    t.send("C-NPage");
    t.send("int x = 1", true);
    t.send("C-r C-r");
    t.send("done", true);
    t.send("BSpace");
    lines.back() = "int x don";

    t.send("M-s");
    const std::string want = joined(lines);
    EXPECT_TRUE(t.wait_for([&](const std::string&) { return t.read(name) == want; }))
        << first_difference(t.read(name), want) << "\nthe screen:\n" << t.capture();

    t.send("M-x");
    ASSERT_TRUE(t.wait_for_text("status=0")) << t.capture();
    const std::string saved = t.read(name);
    EXPECT_TRUE(saved == want) << first_difference(saved, want);
}

INSTANTIATE_TEST_SUITE_P(sizes, terminal_edit, testing::Values(terminal_size{80, 25}, terminal_size{200, 60}),
                         [](const testing::TestParamInfo<terminal_size>& info) {
                             return std::to_string(info.param.cols) + "x" + std::to_string(info.param.rows);
                         });

}  // namespace
