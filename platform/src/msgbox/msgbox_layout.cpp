#include "msgbox/msgbox_layout.h"

#include "device/msgbox.h"

#include <algorithm>

namespace device::msgbox {

std::vector<BoxButton> ButtonsFor(UINT type) {
    switch (type & 0x0F) {
        case MB_OK: return {{IDOK, u"OK"}};
        case MB_OKCANCEL: return {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
        case MB_YESNOCANCEL: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
        case MB_YESNO: return {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
        case MB_RETRYCANCEL: return {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
        default: return {};
    }
}

int EscapeAnswer(UINT type) {
    for (const BoxButton& b : ButtonsFor(type))
        if (b.id == IDCANCEL) return IDCANCEL;
    return (type & 0x0F) == MB_OK ? IDOK : 0;
}

int DefaultButton(UINT type, size_t buttonCount) {
    const size_t index = (type & 0xF00) >> 8;
    return index < buttonCount ? static_cast<int>(index) : 0;
}

Layout Arrange(const std::u16string& text, bool icon, const std::vector<BoxButton>& buttons, const Measures& m,
               const RECT& area, const RECT& over) {
    const size_t buttonCount = buttons.size();
    Layout out;
    const int areaW = area.right - area.left, areaH = area.bottom - area.top;
    const int maxClientW = std::max(60, areaW - 2 * Margin - 2 * m.frame);
    const int iconW = icon ? IconSize + IconGap : 0;

    // Buttons: one width for all, wide enough for the longest label.
    int buttonW = MinButtonWidth;
    for (const BoxButton& b : buttons) buttonW = std::max(buttonW, m.label(b.label) + 16);
    const int gaps = static_cast<int>(buttonCount > 0 ? buttonCount - 1 : 0) * ButtonGap;
    if (buttonCount) buttonW = std::min(buttonW, (maxClientW - 2 * Margin - gaps) / static_cast<int>(buttonCount));
    const int rowW = static_cast<int>(buttonCount) * buttonW + gaps;

    const int textRoom = std::max(20, maxClientW - 2 * Margin - iconW);
    SIZE t = m.text(text, textRoom);
    t.cx = std::min<LONG>(t.cx, textRoom);

    int clientW = std::max({static_cast<int>(t.cx) + iconW + 2 * Margin, rowW + 2 * Margin, m.titleWidth + 2 * Margin, 120});
    clientW = std::min(clientW, maxClientW);
    const int contentH = std::max<int>(t.cy, icon ? IconSize : 0);
    int clientH = Margin + contentH + (buttonCount ? ButtonsAbove + ButtonHeight : 0) + Margin;

    const int contentLeft = Margin;
    if (icon) out.icon = RECT{contentLeft, Margin, contentLeft + IconSize, Margin + IconSize};
    const int textTop = Margin + (contentH - t.cy) / 2;
    out.text = RECT{contentLeft + iconW, textTop, contentLeft + iconW + t.cx, textTop + t.cy};

    const int buttonsTop = Margin + contentH + ButtonsAbove;
    const int rowLeft = (clientW - rowW) / 2;
    for (size_t i = 0; i < buttonCount; ++i) {
        const int x = rowLeft + static_cast<int>(i) * (buttonW + ButtonGap);
        out.buttons.push_back(RECT{x, buttonsTop, x + buttonW, buttonsTop + ButtonHeight});
    }

    const int windowW = clientW + 2 * m.frame;
    int windowH = clientH + m.captionHeight + 2 * m.frame;
    windowH = std::min(windowH, areaH);
    int x = over.left + ((over.right - over.left) - windowW) / 2;
    int y = over.top + ((over.bottom - over.top) - windowH) / 2;
    x = std::clamp(x, static_cast<int>(area.left), std::max(static_cast<int>(area.left), static_cast<int>(area.right) - windowW));
    y = std::clamp(y, static_cast<int>(area.top), std::max(static_cast<int>(area.top), static_cast<int>(area.bottom) - windowH));
    out.window = RECT{x, y, x + windowW, y + windowH};
    return out;
}

}  // namespace device::msgbox
