#pragma once
#include <cstdint>

// A screen position and rectangle; corners inclusive.
struct point {
    uint16_t x;  // column
    uint16_t y;  // row
};

struct box {
    point ul;
    point lr;
};
