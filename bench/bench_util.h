#pragma once
// Small pieces several benchmarks share: the text they fill sheets with and
// how they report the bytes a terminal was sent.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

// Lines of program-like text of different lengths.
inline std::string text_line(uint32_t n) {
    std::string s(n % 7 * 4, ' ');
    s += "value_" + std::to_string(n) + " = compute(" + std::to_string(n * 37 % 1000) + ");";
    while (s.size() < 20 + n % 45) s += char('a' + (n + s.size()) % 26);
    return s;
}

// Bytes sent over the whole run, reported per iteration.
inline void report_bytes(benchmark::State& state, uint64_t bytes) {
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}
