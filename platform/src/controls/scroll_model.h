// The geometry of a scroll bar, apart from any window: which part lies where, where the thumb
// stands for a position and which position a dragged thumb stands for. The window scroll bars
// (scrollbar.cpp) and the list box use it; tests check it directly.
#pragma once

#include "device/types.h"

namespace device::scroll {

struct Range {
    int min = 0;
    int max = 100;
    int page = 0;  // 0: no page; the thumb then has a fixed size
    int pos = 0;
};

// The highest position a range allows: max, less the page beyond its first line.
int MaxPos(const Range& r);
int Clamp(const Range& r, int pos);
// Something to scroll: a non-empty range the page does not cover.
bool Scrollable(const Range& r);

enum class Part { None, ArrowBack, ArrowForward, PageBack, PageForward, Thumb };

struct Geometry {
    bool vertical = true;
    RECT bar{0, 0, 0, 0};
    RECT arrowBack{0, 0, 0, 0};     // up or left
    RECT arrowForward{0, 0, 0, 0};  // down or right
    RECT track{0, 0, 0, 0};         // between the arrows
    RECT thumb{0, 0, 0, 0};         // empty when there is nothing to scroll or no room
    int trackStart = 0;             // along the axis
    int trackLength = 0;
    int thumbLength = 0;
};

constexpr int ArrowSize = 13;      // SM_CYVSCROLL
constexpr int MinThumbLength = 8;

// The parts of a bar in `bar` showing `range` with the thumb at `pos` (the track position
// while the thumb is dragged).
Geometry Layout(const RECT& bar, bool vertical, const Range& range, int pos);
Part PartAt(const Geometry& g, POINT p);
// The position a thumb stands for when its leading edge is `offset` pixels into the track.
int PosForThumbOffset(const Geometry& g, const Range& range, int offset);

}  // namespace device::scroll
