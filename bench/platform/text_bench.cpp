// What measuring and drawing text cost, on a real font (the default face) and on the test font,
// at scale 1 and 2. The reading view measures each line's run with GetTextExtentExPointW and
// draws each line with one DrawTextW.
#include "device/gdi.h"
#include "internal/gdi_internal.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Hebrew words with spaces and a little punctuation, as a lesson's paragraphs read.
std::u16string HebrewRun(size_t length) {
    const std::u16string words[] = {u"\x05D1\x05E8\x05D0\x05E9\x05D9\x05EA", u"\x05D1\x05E8\x05D0",
                                    u"\x05D0\x05DC\x05D4\x05D9\x05DD,", u"\x05D0\x05EA",
                                    u"\x05D4\x05E9\x05DE\x05D9\x05DD", u"\x05D5\x05D0\x05EA",
                                    u"\x05D4\x05D0\x05E8\x05E5."};
    std::u16string text;
    for (size_t i = 0; text.size() < length; ++i) text += words[i % 7] + u" ";
    text.resize(length);
    return text;
}

struct Target {
    Target(int scale, const char16_t* face, LONG height) {
        surface.Resize(240, 320, scale, 0x00FFFFFF);
        dc = device::CreateSurfaceDC(&surface);
        LOGFONTW lf{};
        lf.lfHeight = height;
        for (int i = 0; face[i]; ++i) lf.lfFaceName[i] = face[i];
        font = CreateFontIndirectW(&lf);
        old = SelectObject(dc, font);
    }
    ~Target() {
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    device::Surface surface;
    HDC dc;
    HFONT font;
    HGDIOBJ old;
};

void Measure(benchmark::State& state, const char16_t* face) {
    Target target(static_cast<int>(state.range(0)), face, 16);
    const std::u16string text = HebrewRun(2000);
    int fit = 0;
    SIZE size;
    GetTextExtentExPointW(target.dc, text.data(), 2000, 230, &fit, nullptr, &size);  // resolves the glyphs once
    for (auto _ : state) {
        GetTextExtentExPointW(target.dc, text.data(), 2000, 230, &fit, nullptr, &size);
        benchmark::DoNotOptimize(size);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
}

void Draw(benchmark::State& state, const char16_t* face) {
    Target target(static_cast<int>(state.range(0)), face, 16);
    const std::u16string line = HebrewRun(40);
    SIZE size;
    GetTextExtentPoint32W(target.dc, line.data(), 40, &size);
    RECT box{0, 100, size.cx, 100 + size.cy};
    for (auto _ : state) {
        DrawTextW(target.dc, line.data(), 40, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 40);
}

void MeasureRealFont(benchmark::State& state) { Measure(state, u""); }
void MeasureTestFont(benchmark::State& state) { Measure(state, u"DeviceTest"); }
void DrawRealFont(benchmark::State& state) { Draw(state, u""); }
void DrawTestFont(benchmark::State& state) { Draw(state, u"DeviceTest"); }

BENCHMARK(MeasureRealFont)->Arg(1)->Arg(2);
BENCHMARK(MeasureTestFont)->Arg(1)->Arg(2);
BENCHMARK(DrawRealFont)->Arg(1)->Arg(2);
BENCHMARK(DrawTestFont)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
