// The character-placement service on FriBidi. One line, right-to-left base: the embedding
// levels come from the algorithm (levels.h), the characters at right-to-left levels are
// mirrored, and the line is reordered by its levels. Reading back from display order runs the
// same steps over the display string, after one adjustment of the levels for numbers after
// Latin words.
#include "device/text_order.h"

#include "text_order/levels.h"

#include <fribidi.h>

#include <new>
#include <vector>

namespace {

bool IsHighSurrogate(WCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(WCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A line as code points, each with the index of its first unit in the text.
struct Line {
    std::vector<FriBidiChar> chars;
    std::vector<int> start;
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiLevel> levels;
    FriBidiParType direction = FRIBIDI_PAR_RTL;
};

void Decode(LPCWSTR text, int count, Line& line) {
    line.chars.reserve(static_cast<size_t>(count));
    line.start.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        FriBidiChar c = text[i];
        line.start.push_back(i);
        if (IsHighSurrogate(text[i]) && i + 1 < count && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((static_cast<FriBidiChar>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        line.chars.push_back(c);
    }
}

bool Resolve(Line& line) {
    line.types.resize(line.chars.size());
    fribidi_get_bidi_types(line.chars.data(), static_cast<FriBidiStrIndex>(line.chars.size()), line.types.data());
    line.direction = FRIBIDI_PAR_RTL;
    return device::text_order::ResolveLevels(line.chars, line.types, line.levels);
}

// Part of a number as the weak rules make it: a European digit, a single separator between two
// digits (1,500 12:30 1/4), or a terminator next to the digits (50% and the like).
bool IsNumberPart(const Line& line, size_t i, size_t from, size_t to) {
    const FriBidiCharType t = line.types[i];
    auto digit = [&](size_t k) { return k >= from && k < to && line.types[k] == FRIBIDI_TYPE_EN; };
    if (t == FRIBIDI_TYPE_EN) return true;
    if (t == FRIBIDI_TYPE_ES || t == FRIBIDI_TYPE_CS) return i > from && digit(i - 1) && digit(i + 1);
    if (t != FRIBIDI_TYPE_ET) return false;
    for (size_t k = i; k > from && line.types[k] == FRIBIDI_TYPE_ET; --k)
        if (digit(k - 1)) return true;
    for (size_t k = i; k + 1 < to && line.types[k] == FRIBIDI_TYPE_ET; ++k)
        if (digit(k + 1)) return true;
    return false;
}

// Spaces, then at most one sentence mark against the number: what stands between a number
// and the Latin word after it in reading order ("12 UTC", "1. CSA").
bool IsPlainGap(const Line& line, size_t from, size_t to) {
    size_t k = from;
    while (k < to && line.chars[k] == ' ') ++k;
    if (k == from) return false;
    if (k < to && (line.chars[k] == '.' || line.chars[k] == ',' || line.chars[k] == ':' || line.chars[k] == ';')) ++k;
    return k == to;
}

// In display order a number after a Latin word could have been written either way round; it
// is taken as written first, its own run, when only a plain gap parts it from the word.
void SplitTrailingNumbers(Line& line, size_t from, size_t to) {
    struct Piece {
        size_t from, to;
        bool latin;
    };
    std::vector<Piece> pieces;
    for (size_t i = from; i < to;) {
        const bool strong = line.types[i] == FRIBIDI_TYPE_LTR;
        if (!strong && !IsNumberPart(line, i, from, to)) {
            ++i;
            continue;
        }
        Piece piece{i, i, false};
        while (i < to && (line.types[i] == FRIBIDI_TYPE_LTR || IsNumberPart(line, i, from, to))) {
            piece.latin = piece.latin || line.types[i] == FRIBIDI_TYPE_LTR;
            ++i;
        }
        piece.to = i;
        pieces.push_back(piece);
    }
    for (size_t k = pieces.size(); k >= 2; --k) {
        const Piece& number = pieces[k - 1];
        const Piece& before = pieces[k - 2];
        if (number.latin || !IsPlainGap(line, before.to, number.from)) break;
        for (size_t i = before.to; i < number.from; ++i) line.levels[i] = 1;
    }
}

void AdjustForReading(Line& line) {
    const size_t n = line.chars.size();
    for (size_t i = 0; i < n;) {
        if (line.levels[i] != 2) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < n && line.levels[end] == 2) ++end;
        SplitTrailingNumbers(line, i, end);
        i = end;
    }
}

size_t Units(FriBidiChar c) { return c >= 0x10000 ? 2 : 1; }

// Every character at level 1, and no mark that the reordering would keep after its letter.
bool AllRightToLeft(const Line& line) {
    for (size_t i = 0; i < line.chars.size(); ++i)
        if (line.levels[i] != 1 || line.types[i] == FRIBIDI_TYPE_NSM) return false;
    return true;
}

BOOL Reorder(LPCWSTR text, int count, LPWSTR out, LPINT order, LPBYTE levels, bool toReading) {
    if (!text || !out || count < 0) return FALSE;
    if (count == 0) return TRUE;
    try {
        Line line;
        Decode(text, count, line);
        if (!Resolve(line)) return FALSE;
        if (toReading) AdjustForReading(line);
        const auto n = static_cast<FriBidiStrIndex>(line.chars.size());
        std::vector<FriBidiStrIndex> map(line.chars.size());
        for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
        fribidi_shape_mirroring(line.levels.data(), n, line.chars.data());
        std::vector<FriBidiChar> shown = line.chars;
        if (AllRightToLeft(line)) {
            // One right-to-left run: the line simply turns round.
            for (size_t i = 0; i < shown.size(); ++i) {
                shown[shown.size() - 1 - i] = line.chars[i];
                map[shown.size() - 1 - i] = static_cast<FriBidiStrIndex>(i);
            }
        } else if (fribidi_reorder_line(FRIBIDI_FLAGS_DEFAULT, line.types.data(), n, 0, line.direction,
                                        line.levels.data(), shown.data(), map.data()) == 0) {
            return FALSE;
        }

        std::vector<WCHAR> units(static_cast<size_t>(count));
        size_t at = 0;
        for (size_t v = 0; v < shown.size(); ++v) {
            const FriBidiChar c = shown[v];
            const auto source = static_cast<size_t>(map[v]);
            const int first = line.start[source];
            if (Units(c) == 2) {
                units[at] = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
                units[at + 1] = static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                units[at] = static_cast<WCHAR>(c);
            }
            for (size_t u = 0; u < Units(c); ++u) {
                if (order) order[first + static_cast<int>(u)] = static_cast<int>(at + u);
                if (levels) levels[first + static_cast<int>(u)] = static_cast<BYTE>(line.levels[source]);
            }
            at += Units(c);
        }
        for (int i = 0; i < count; ++i) out[i] = units[static_cast<size_t>(i)];
        return TRUE;
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
}

}  // namespace

BOOL ReorderToDisplayW(LPCWSTR text, int count, LPWSTR out, LPINT order, LPBYTE levels) {
    return Reorder(text, count, out, order, levels, false);
}

BOOL ReorderToReadingW(LPCWSTR text, int count, LPWSTR out, LPINT order, LPBYTE levels) {
    return Reorder(text, count, out, order, levels, true);
}
