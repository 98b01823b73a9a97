#include "tools/bookc/compress.h"

namespace bookc {

namespace {

constexpr size_t Window = 2047;
constexpr size_t MinMatch = 3;
constexpr size_t MaxMatch = 10;
constexpr size_t MaxLiteralRun = 8;
constexpr int HashBits = 12;
constexpr int NoPosition = -1;

struct Match {
    size_t length = 0;
    size_t distance = 0;
};

// Bytes that need a literal run: 1..8 and 0x80..0xFF are tokens of their own.
bool NeedsLiteral(uint8_t b) { return (b >= 1 && b <= 8) || b >= 0x80; }

bool PairsWithSpace(uint8_t b) { return b >= 0x40 && b <= 0x7F; }

class MatchFinder {
public:
    MatchFinder(const uint8_t* data, size_t size)
        : data_(data), size_(size), head_(size_t{1} << HashBits, NoPosition), previous_(size, NoPosition) {}

    // Longest match for position at, among earlier positions within the window. Positions
    // are entered into the chains in order, up to but not including at.
    Match Find(size_t at) {
        while (inserted_ < at) Insert(inserted_++);
        Match best;
        if (at + MinMatch > size_) return best;
        const size_t limit = size_ - at < MaxMatch ? size_ - at : MaxMatch;
        for (int candidate = head_[Hash(at)]; candidate != NoPosition; candidate = previous_[static_cast<size_t>(candidate)]) {
            const size_t from = static_cast<size_t>(candidate);
            const size_t distance = at - from;
            if (distance > Window) break;
            size_t length = 0;
            while (length < limit && data_[from + length] == data_[at + length]) ++length;
            if (length > best.length) {
                best.length = length;
                best.distance = distance;
                if (length == limit) break;
            }
        }
        if (best.length < MinMatch) best = Match{};
        return best;
    }

private:
    size_t Hash(size_t at) const {
        const uint32_t v = (uint32_t{data_[at]} << 16) | (uint32_t{data_[at + 1]} << 8) | data_[at + 2];
        return (v * 2654435761u) >> (32 - HashBits);
    }

    void Insert(size_t at) {
        if (at + MinMatch > size_) return;
        const size_t h = Hash(at);
        previous_[at] = head_[h];
        head_[h] = static_cast<int>(at);
    }

    const uint8_t* data_;
    size_t size_;
    std::vector<int> head_;
    std::vector<int> previous_;
    size_t inserted_ = 0;
};

}  // namespace

std::vector<uint8_t> CompressPalmDoc(const uint8_t* data, size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size);
    MatchFinder finder(data, size);
    size_t at = 0;
    auto single = [&](size_t i) {
        // One byte that is not worth a match: as itself, or in a literal run of one.
        if (NeedsLiteral(data[i])) out.push_back(1);
        out.push_back(data[i]);
    };
    while (at < size) {
        const Match match = finder.Find(at);
        const bool spacePair = data[at] == ' ' && at + 1 < size && PairsWithSpace(data[at + 1]);
        if (match.length >= MinMatch) {
            // A longer match one byte on is worth giving this byte up for.
            if (match.length < MaxMatch && finder.Find(at + 1).length > match.length) {
                single(at);
                ++at;
                continue;
            }
            // Three bytes in two either way; the pair leaves the third byte free to start a match.
            if (!(spacePair && match.length == MinMatch)) {
                const unsigned v = 0x8000u | static_cast<unsigned>(match.distance << 3) |
                                   static_cast<unsigned>(match.length - MinMatch);
                out.push_back(static_cast<uint8_t>(v >> 8));
                out.push_back(static_cast<uint8_t>(v & 0xFF));
                at += match.length;
                continue;
            }
        }
        if (spacePair) {
            out.push_back(static_cast<uint8_t>(data[at + 1] ^ 0x80));
            at += 2;
            continue;
        }
        if (!NeedsLiteral(data[at])) {
            out.push_back(data[at]);
            ++at;
            continue;
        }
        // A run of bytes that cannot stand for themselves, ended early where a match starts.
        size_t end = at + 1;
        while (end < size && end - at < MaxLiteralRun && NeedsLiteral(data[end]) && finder.Find(end).length < MinMatch)
            ++end;
        out.push_back(static_cast<uint8_t>(end - at));
        out.insert(out.end(), data + at, data + end);
        at = end;
    }
    return out;
}

}  // namespace bookc
