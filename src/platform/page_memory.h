#pragma once
#include <cstddef>
#include <cstdint>

// Memory for the page heap, straight from the system. A mapping counts
// against the process only where it is touched, so memory obtained ahead
// costs nothing until used; and memory that is sure to be filled can be
// backed at once, as huge pages where the system has them, instead of
// taking a fault every 4 KiB.

// A region is the size of a huge page: mapped on its own boundary, it can be
// backed by one.
constexpr size_t page_memory_region_bytes = size_t(2) << 20;

// Fresh zeroed memory, readable and writable; nullptr when the system refuses.
uint8_t* page_memory_map(size_t bytes);

// `count` regions side by side, starting on a region boundary; nullptr when
// the system refuses.
uint8_t* page_memory_map_regions(uint32_t count);

void page_memory_unmap(void* first, size_t bytes);

// Asks for huge pages over whole regions that will be filled to their end (a
// huge page counts whole at once). Only advice: a refusal changes nothing.
void page_memory_want_huge(uint8_t* first, size_t bytes);

// Has the system back [first, first + bytes) soon, on a thread of its own so
// that the caller goes on filling the memory before it; done at once when
// that thread cannot be had. The thread touches nothing but that memory.
void page_memory_populate(uint8_t* first, size_t bytes);

// Returns once no backing handed over is under way or waiting: before memory
// goes back to the system.
void page_memory_wait_populated();

// Ends the process at once with `status`, as _exit does: no exit handlers or
// destructors run, which might need the memory that just ran out.
[[noreturn]] void page_memory_exit(int status);
