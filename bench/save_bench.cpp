// Saving a 262144-line, 16 MB sheet with Safe Save on, against the least a
// save can cost: one write() of the same 16 MB and its fsync. The target is
// a save at most 1.3 times that; save_over_write reports the ratio measured
// with the two taking turns, so both see the same disk.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/save.h"
#include "memory/page_heap.h"
#include "settings/settings.h"
#include "text/sheet.h"
#include "text/text_test_util.h"
#include "text/view.h"

namespace {

constexpr uint32_t bench_lines = max_lines;  // 262144
constexpr int16_t bench_line_length = 63;    // + LF: 64 bytes a line, 16 MiB in all

// A fresh heap and a current sheet named name, its lines packed as the
// loader packs them; the bytes it saves to are returned in text.
mem_handle big_sheet(const std::string& name, std::string* text) {
    heap_start();
    reset_text_model();
    reset_view_ring();
    reset_settings();  // Safe Save on, backups off
    const mem_handle sh = new_current_sheet();
    sheet* s = sheet_at(sh);
    heap_free(line_handle(s, 0));
    s->line_count = 0;
    text->clear();
    text->reserve(size_t(bench_lines) * (bench_line_length + 1));
    char buf[bench_line_length + 1];
    auto nth_line = [&](uint32_t i) {
        std::snprintf(buf, sizeof buf, "%06u %-56s", i, "the quick brown fox jumps over the lazy dog; tov");
        text->append(buf, bench_line_length);
        if (i + 1 < bench_lines) text->push_back('\n');
        return std::string_view(buf, bench_line_length);
    };
    text_test::append_packed(sh, bench_lines, nth_line);
    s->line_end = line_end_lf;
    std::snprintf(s->file_name, sizeof s->file_name, "%s", name.c_str());
    return sh;
}

struct bench_dir {
    std::string path;
    bench_dir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tov-save-bench-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        if (mkdtemp(buf.data())) path = std::string(buf.data()) + "/";
    }
    ~bench_dir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

bool write_and_sync(const std::string& name, const std::string& text) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void save_16mb_safe_save(benchmark::State& state) {
    bench_dir dir;
    std::string text;
    const std::string name = dir.path + "big.txt";
    const mem_handle sh = big_sheet(name, &text);
    if (dir.path.empty() || !write_and_sync(name, text)) return state.SkipWithError("no temporary directory");
    for (auto _ : state) {
        sheet_at(sh)->modified = 1;
        if (!save_file(name.c_str())) return state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(save_16mb_safe_save)->Unit(benchmark::kMillisecond)->Iterations(10);

void write_16mb_and_fsync(benchmark::State& state) {
    bench_dir dir;
    std::string text;
    big_sheet("", &text);
    const std::string name = dir.path + "plain.txt";
    for (auto _ : state)
        if (!write_and_sync(name, text)) return state.SkipWithError("write failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(write_16mb_and_fsync)->Unit(benchmark::kMillisecond)->Iterations(10);

// The two in turns: save_ms, write_fsync_ms and their ratio (target <= 1.3).
void save_over_write(benchmark::State& state) {
    bench_dir dir;
    std::string text;
    const std::string name = dir.path + "big.txt";
    const std::string plain = dir.path + "plain.txt";
    const mem_handle sh = big_sheet(name, &text);
    if (dir.path.empty() || !write_and_sync(name, text)) return state.SkipWithError("no temporary directory");
    double save_total = 0, write_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!write_and_sync(plain, text)) return state.SkipWithError("write failed");
        write_total += seconds_since(start);
        sheet_at(sh)->modified = 1;
        start = std::chrono::steady_clock::now();
        if (!save_file(name.c_str())) return state.SkipWithError("save failed");
        save_total += seconds_since(start);
    }
    const double n = double(state.iterations());
    state.counters["save_ms"] = save_total / n * 1000;
    state.counters["write_fsync_ms"] = write_total / n * 1000;
    state.counters["ratio"] = save_total / write_total;
}
BENCHMARK(save_over_write)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
