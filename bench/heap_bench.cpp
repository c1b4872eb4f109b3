#include "memory/page_heap.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Seconds per counted operation.
const auto per_op = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;

// Line records as the editor makes them: a 4-byte header and a short text.
std::vector<uint16_t> line_sizes(size_t count) {
    std::vector<uint16_t> sizes(count);
    uint32_t x = 7;
    for (uint16_t& s : sizes) {
        x = x * 1103515245u + 12345u;
        s = uint16_t(4 + (x >> 16) % 120);
    }
    return sizes;
}

// Steady state of editing: free one line, allocate another, with range(0)
// lines live in one chain.
void heap_alloc_free_lines(benchmark::State& state) {
    heap_start();
    const size_t live_count = size_t(state.range(0));
    const std::vector<uint16_t> sizes = line_sizes(4096);
    const uint16_t chain = new_chain();
    std::vector<mem_handle> live(live_count);
    for (size_t i = 0; i < live_count; ++i) heap_alloc(chain, sizes[i % sizes.size()], &live[i]);

    size_t step = 0;
    uint32_t x = 11;
    for (auto _ : state) {
        x = x * 1103515245u + 12345u;
        mem_handle& h = live[(x >> 8) % live_count];
        heap_free(h);
        void* p = heap_alloc(chain, sizes[step++ % sizes.size()], &h);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
    state.counters["per_op"] = benchmark::Counter(double(state.iterations()) * 2, per_op);
    state.counters["pages"] = double(heap_fresh_page() - 1);
}
BENCHMARK(heap_alloc_free_lines)->Arg(1000)->Arg(10000)->Arg(100000);

// Allocating line-sized blocks in the chain of a loaded sheet: range(0)
// lines are packed by bulk filling, so that nearly every page of the chain
// is full (262144 lines make about 2000 pages). Blocks are then allocated
// in batches, each batch freed again in reverse order, which gives the
// pages back as they were; the frees are counted with their allocations.
void heap_alloc_in_long_chain(benchmark::State& state) {
    heap_start();
    const size_t line_count = size_t(state.range(0));
    const std::vector<uint16_t> sizes = line_sizes(4096);
    const uint16_t chain = bulk_start(-1);
    for (size_t i = 0; i < line_count; ++i) {
        mem_handle h;
        std::memset(bulk_alloc(sizes[i % sizes.size()], &h), 'x', sizes[i % sizes.size()]);
    }
    bulk_end();
    size_t pages = 0;
    for (uint16_t p = chain; p != 0; p = heap_page_next(p)) ++pages;

    constexpr size_t batch = 256;
    std::vector<mem_handle> taken;
    taken.reserve(batch);
    size_t step = 0;
    for (auto _ : state) {
        mem_handle h;
        void* p = heap_alloc(chain, sizes[step++ % sizes.size()], &h);
        benchmark::DoNotOptimize(p);
        taken.push_back(h);
        if (taken.size() == batch) {
            while (!taken.empty()) {
                heap_free(taken.back());
                taken.pop_back();
            }
        }
    }
    for (; !taken.empty(); taken.pop_back()) heap_free(taken.back());
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["per_alloc"] = benchmark::Counter(double(state.iterations()), per_op);
    state.counters["pages"] = double(pages);
}
BENCHMARK(heap_alloc_in_long_chain)->Arg(10)->Arg(262144);

// Loading a file: 16 MiB of lines packed by bulk filling, then the whole
// chain given back.
void heap_bulk_fill_16mib(benchmark::State& state) {
    heap_start();
    const std::vector<uint16_t> sizes = line_sizes(4096);
    constexpr size_t total = size_t(16) << 20;
    int64_t blocks = 0;
    for (auto _ : state) {
        const uint16_t chain = bulk_start(-1);
        size_t filled = 0;
        for (size_t i = 0; filled < total; ++i) {
            const uint16_t size = sizes[i % sizes.size()];
            mem_handle h;
            void* p = bulk_alloc(size, &h);
            std::memset(p, 'x', size);
            filled += size;
            ++blocks;
        }
        bulk_end();
        release_chain(chain);
    }
    state.SetItemsProcessed(blocks);
    state.counters["per_block"] = benchmark::Counter(double(blocks), per_op);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
    state.counters["pages"] = double(heap_fresh_page() - 1);
}
BENCHMARK(heap_bulk_fill_16mib)->Unit(benchmark::kMillisecond);

}  // namespace
