#include "controls/scroll_model.h"

#include <algorithm>

namespace device::scroll {

int MaxPos(const Range& r) { return std::max(r.min, r.max - std::max(r.page - 1, 0)); }

int Clamp(const Range& r, int pos) { return std::clamp(pos, r.min, MaxPos(r)); }

bool Scrollable(const Range& r) { return r.max > r.min && (r.page == 0 || r.page <= r.max - r.min); }

static bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

Geometry Layout(const RECT& bar, bool vertical, const Range& range, int pos) {
    Geometry g;
    g.vertical = vertical;
    g.bar = bar;
    const int start = vertical ? bar.top : bar.left;
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    if (length <= 0) return g;
    const int arrow = std::min(ArrowSize, length / 2);
    auto span = [&](int from, int to) {
        return vertical ? RECT{bar.left, from, bar.right, to} : RECT{from, bar.top, to, bar.bottom};
    };
    g.arrowBack = span(start, start + arrow);
    g.arrowForward = span(start + length - arrow, start + length);
    g.trackStart = start + arrow;
    g.trackLength = length - 2 * arrow;
    g.track = span(g.trackStart, g.trackStart + g.trackLength);
    if (!Scrollable(range)) return g;

    const int span_ = range.max - range.min + 1;
    int thumb = range.page > 0 ? static_cast<int>(static_cast<long long>(g.trackLength) * range.page / span_) : ArrowSize;
    thumb = std::max(thumb, MinThumbLength);
    if (thumb > g.trackLength) return g;  // no room for a thumb
    g.thumbLength = thumb;
    const int travel = g.trackLength - thumb;
    const int positions = MaxPos(range) - range.min;
    const int at = Clamp(range, pos) - range.min;
    const int offset = positions > 0 ? static_cast<int>(static_cast<long long>(at) * travel / positions) : 0;
    g.thumb = span(g.trackStart + offset, g.trackStart + offset + thumb);
    return g;
}

Part PartAt(const Geometry& g, POINT p) {
    if (!Inside(g.bar, p)) return Part::None;
    if (Inside(g.arrowBack, p)) return Part::ArrowBack;
    if (Inside(g.arrowForward, p)) return Part::ArrowForward;
    if (g.thumbLength == 0) return Part::None;
    if (Inside(g.thumb, p)) return Part::Thumb;
    const int along = g.vertical ? p.y : p.x;
    const int thumbStart = g.vertical ? g.thumb.top : g.thumb.left;
    return along < thumbStart ? Part::PageBack : Part::PageForward;
}

int PosForThumbOffset(const Geometry& g, const Range& range, int offset) {
    const int travel = g.trackLength - g.thumbLength;
    if (travel <= 0 || g.thumbLength == 0) return range.min;
    offset = std::clamp(offset, 0, travel);
    const int positions = MaxPos(range) - range.min;
    // Nearest position: the thumb lands where it was let go.
    const long long scaled = static_cast<long long>(offset) * positions * 2 + travel;
    return range.min + static_cast<int>(scaled / (2LL * travel));
}

}  // namespace device::scroll
