// Loading a 262144-line, 16 MiB file into a fresh sheet, against reading
// the same file the way cat does; and, in a fresh process, the peak RSS
// and the time of one cold load.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "counting_screen.h"
#include "files/load.h"
#include "memory/page_heap.h"
#include "platform/video.h"
#include "screen/status_line.h"
#include "text/sheet.h"
#include "text/view.h"
#include "ui/message_box.h"

extern char** environ;

namespace {

constexpr uint32_t file_lines = 262144;
constexpr const char* cold_env = "TOV_LOAD_BENCH_COLD";

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// Lines of program-like text from 0 to 126 characters (63 on average)
// and an LF each: 16 MiB on average.
std::string bench_line(uint32_t& x) {
    x = x * 1103515245u + 12345u;
    const uint32_t length = (x >> 8) % 127;
    std::string s;
    uint32_t indent = (x >> 20) % 5;
    while (s.size() < length && indent-- > 0) s += (x & 1) ? '\t' : ' ';
    static const char words[] = "value = compute(index, limit); if (ready) return total + 1; ";
    for (uint32_t k = (x >> 3) % 40; s.size() < length; ++k) s += words[k % (sizeof words - 1)];
    return s + '\n';
}

// Made once per machine and kept in /tmp.
const std::string& bench_file() {
    static const std::string name = [] {
        std::string path = "/tmp/tov-load-bench-262144-v1.txt";
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && st.st_size > 0) return path;
        std::string temp = path + ".part";
        FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) return path;
        uint32_t x = 1;
        for (uint32_t i = 0; i < file_lines; ++i) {
            const std::string line = bench_line(x);
            std::fwrite(line.data(), 1, line.size(), f);
        }
        std::fclose(f);
        std::rename(temp.c_str(), path.c_str());
        return path;
    }();
    return name;
}

int64_t file_size(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

// What `cat FILE >/dev/null` does: read() into a page-aligned 128 KiB
// buffer to the end. (A buffer off the page's alignment can make the
// kernel's copy several times slower.)
alignas(4096) char cat_buffer[128 * 1024];

uint64_t cat_file(const std::string& name) {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint64_t total = 0;
    for (ssize_t n; (n = read(fd, cat_buffer, sizeof cat_buffer)) > 0;) total += uint64_t(n);
    close(fd);
    return total;
}

double best_cat_ms(const std::string& name, int runs) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = clock_type::now();
        benchmark::DoNotOptimize(cat_file(name));
        best = std::min(best, ms_since(t0));
    }
    return best;
}

int16_t no_warning(int16_t, int16_t, int16_t answers) { return answers; }
void no_progress(uint32_t) {}

// ---- One cold load in a fresh process ----

// The process's peak RSS in KiB. VmHWM, not getrusage: ru_maxrss also
// counts the spawning process's memory from before the exec.
long peak_rss_kib() {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    long kib = 0;
    char line[256];
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atol(line + 6);
    std::fclose(f);
    return kib;
}

// The benchmark runs itself again with cold_env naming the file: that
// process loads it once, prints its peak RSS before and after the load
// (KiB) and the load's time (ms), and ends before the benchmarks start.
const bool cold_child_ran = [] {
    const char* name = std::getenv(cold_env);
    if (!name) return false;
    heap_start();
    load_progress = no_progress;
    load_warning = no_warning;
    const long before = peak_rss_kib();
    const auto t0 = clock_type::now();
    const int16_t ok = load_text_file(new_sheet(0), name, false);
    const double ms = ms_since(t0);
    std::printf("%d %ld %ld %.3f\n", ok, before, peak_rss_kib(), ms);
    std::fflush(stdout);
    _exit(0);
}();

struct cold_result {
    bool ok = false;
    double base_rss_kib = 0;
    double peak_rss_kib = 0;
    double load_ms = 0;
};

cold_result run_cold_child(const std::string& name) {
    cold_result r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
    env_strings.push_back(std::string(cold_env) + "=" + name);
    std::vector<char*> envp;
    for (std::string& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return r;
    }
    char out[128] = {};
    size_t got = 0;
    for (ssize_t n; got < sizeof out - 1 && (n = read(fds[0], out + got, sizeof out - 1 - got)) > 0;) got += size_t(n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    int ok = 0;
    long base = 0, peak = 0;
    double ms = 0;
    if (std::sscanf(out, "%d %ld %ld %lf", &ok, &base, &peak, &ms) == 4 && ok == 1) {
        r.ok = true;
        r.base_rss_kib = double(base);
        r.peak_rss_kib = double(peak);
        r.load_ms = ms;
    }
    return r;
}

// The load itself, with the progress on the status line (range 1) or
// without it (range 0), pages reused from the previous round as a fresh
// sheet in a running editor would find them.
void BM_load_file(benchmark::State& state) {
    const std::string& name = bench_file();
    const int64_t size = file_size(name);
    if (size == 0) {
        state.SkipWithError("no benchmark file");
        return;
    }
    start_counting_screen(25, 80);
    load_progress = state.range(0) ? status_row : no_progress;
    load_warning = no_warning;
    benchmark::DoNotOptimize(cat_file(name));  // in the page cache

    uint32_t lines = 0;
    for (auto _ : state) {
        const mem_handle sh = new_sheet(0);
        if (!load_text_file(sh, name.c_str(), false)) {
            state.SkipWithError("the load failed");
            break;
        }
        state.PauseTiming();
        lines = sheet_at(sh)->line_count;
        free_sheet(sh);
        state.ResumeTiming();
    }
    load_progress = status_row;
    load_warning = show_message_plain;
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["lines"] = lines;
    state.counters["cat_ms"] = best_cat_ms(name, 20);
}
BENCHMARK(BM_load_file)->ArgName("progress")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One cold load in a fresh process (its pages new from the system): the
// memory the load added and the process's peak, against the file's size.
// The process is this benchmark's, whose own base is larger than the
// editor's.
void BM_load_file_cold(benchmark::State& state) {
    const std::string& name = bench_file();
    const int64_t size = file_size(name);
    benchmark::DoNotOptimize(cat_file(name));
    cold_result best;
    for (auto _ : state) {
        cold_result r = run_cold_child(name);
        if (!r.ok) {
            state.SkipWithError("the cold load did not report");
            return;
        }
        if (!best.ok || r.load_ms < best.load_ms) best.load_ms = r.load_ms;
        best.peak_rss_kib = std::max(best.peak_rss_kib, r.peak_rss_kib);
        best.base_rss_kib = std::max(best.base_rss_kib, r.base_rss_kib);
        best.ok = true;
    }
    const double cat_ms = best_cat_ms(name, 20);
    state.counters["file_MiB"] = double(size) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = best.peak_rss_kib / 1024.0;
    state.counters["peak_rss_per_file"] = best.peak_rss_kib * 1024.0 / double(size);
    state.counters["load_rss_per_file"] = (best.peak_rss_kib - best.base_rss_kib) * 1024.0 / double(size);
    state.counters["load_ms"] = best.load_ms;
    state.counters["cat_ms"] = cat_ms;
    state.counters["load_per_cat"] = best.load_ms / cat_ms;
}
BENCHMARK(BM_load_file_cold)->Iterations(5)->Unit(benchmark::kMillisecond);

// What the load is measured against: cat FILE >/dev/null.
void BM_cat_file(benchmark::State& state) {
    const std::string& name = bench_file();
    for (auto _ : state) benchmark::DoNotOptimize(cat_file(name));
    state.SetBytesProcessed(int64_t(state.iterations()) * file_size(name));
}
BENCHMARK(BM_cat_file)->Unit(benchmark::kMillisecond);

}  // namespace
