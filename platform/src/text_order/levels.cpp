#include "text_order/levels.h"

#include "device/testing.h"

namespace device::text_order {

namespace {

bool g_inPieces = true;

// Anything that can take a character to a left-to-right level, or that acts beyond the next
// strong character.
bool NeedsAlgorithm(FriBidiCharType t) {
    return t == FRIBIDI_TYPE_LTR || t == FRIBIDI_TYPE_EN || t == FRIBIDI_TYPE_AN || FRIBIDI_IS_EXPLICIT(t) ||
           FRIBIDI_IS_ISOLATE(t);
}

bool RightToLeftLetter(FriBidiCharType t) { return t == FRIBIDI_TYPE_RTL || t == FRIBIDI_TYPE_AL; }

// For each place between two characters, whether a bracket pair spans it: the pairs found as
// the algorithm finds them (a stack of 63 openers, a closer matching the nearest opener of its
// kind). When the stack overflows, every place from there on counts as spanned.
std::vector<int> Spanned(const std::vector<FriBidiBracketType>& brackets) {
    const size_t n = brackets.size();
    std::vector<int> depth(n + 1, 0);
    struct Open {
        FriBidiBracketType id;
        size_t at;
    };
    std::vector<Open> stack;
    for (size_t i = 0; i < n; ++i) {
        const FriBidiBracketType b = brackets[i];
        if (b == FRIBIDI_NO_BRACKET) continue;
        if (FRIBIDI_IS_BRACKET_OPEN(b)) {
            if (stack.size() == 63) {
                for (size_t k = i + 1; k <= n; ++k) ++depth[k];
                break;
            }
            stack.push_back({FRIBIDI_BRACKET_ID(b), i});
            continue;
        }
        for (size_t k = stack.size(); k-- > 0;) {
            if (stack[k].id != FRIBIDI_BRACKET_ID(b)) continue;
            ++depth[stack[k].at + 1];
            --depth[i + 1];
            stack.resize(k);
            break;
        }
    }
    for (size_t i = 1; i <= n; ++i) depth[i] += depth[i - 1];
    return depth;
}

bool ResolvePiece(const FriBidiCharType* types, const FriBidiBracketType* brackets, size_t n, FriBidiLevel* levels) {
    FriBidiParType direction = FRIBIDI_PAR_RTL;
    return fribidi_get_par_embedding_levels_ex(types, brackets, static_cast<FriBidiStrIndex>(n), &direction, levels) != 0;
}

}  // namespace

bool ResolveLevels(const std::vector<FriBidiChar>& chars, const std::vector<FriBidiCharType>& types,
                   std::vector<FriBidiLevel>& levels) {
    const size_t n = chars.size();
    levels.assign(n, 1);
    bool any = false;
    bool explicitMarks = false;
    for (FriBidiCharType t : types) {
        any = any || NeedsAlgorithm(t);
        explicitMarks = explicitMarks || FRIBIDI_IS_EXPLICIT(t) || FRIBIDI_IS_ISOLATE(t);
    }
    if (!any) return true;
    std::vector<FriBidiBracketType> brackets(n);
    fribidi_get_bracket_types(chars.data(), static_cast<FriBidiStrIndex>(n), types.data(), brackets.data());
    if (!g_inPieces || explicitMarks) return ResolvePiece(types.data(), brackets.data(), n, levels.data());

    bool paired = false;
    for (FriBidiBracketType b : brackets) paired = paired || b != FRIBIDI_NO_BRACKET;
    const std::vector<int> spanned = paired ? Spanned(brackets) : std::vector<int>();
    // Levels start at 1; only a piece that holds something left to right goes to the algorithm.
    size_t from = 0;
    bool needed = false;
    for (size_t i = 0; i < n; ++i) {
        const bool cut = i > 0 && RightToLeftLetter(types[i - 1]) && RightToLeftLetter(types[i]) &&
                         (!paired || spanned[i] == 0);
        if (cut) {
            if (needed && !ResolvePiece(types.data() + from, brackets.data() + from, i - from, levels.data() + from))
                return false;
            from = i;
            needed = false;
        }
        needed = needed || NeedsAlgorithm(types[i]);
    }
    return !needed || ResolvePiece(types.data() + from, brackets.data() + from, n - from, levels.data() + from);
}

void SetResolvingInPieces(bool inPieces) { g_inPieces = inPieces; }

}  // namespace device::text_order

namespace device::testing {

void SetTextOrderInPieces(bool inPieces) { text_order::SetResolvingInPieces(inPieces); }

}  // namespace device::testing
