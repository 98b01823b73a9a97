// The template readers on templates compiled from test.rc, and on damaged ones.
#include "device/controls.h"
#include "device/msgbox.h"
#include "device/dialogs.h"
#include "device/resources.h"
#include "device/user.h"
#include "internal/templates.h"
#include "test_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr DWORD Child = WS_CHILD | WS_VISIBLE;

std::vector<uint8_t> Resource(WORD id, LPCWSTR type) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    EXPECT_NE(found, nullptr) << "resource " << id;
    if (!found) return {};
    const auto* data = static_cast<const uint8_t*>(LoadResource(nullptr, found));
    return std::vector<uint8_t>(data, data + SizeofResource(nullptr, found));
}

device::TemplateName Ordinal(WORD n) {
    device::TemplateName name;
    name.isOrdinal = true;
    name.ordinal = n;
    return name;
}

device::TemplateName Named(const std::u16string& text) {
    device::TemplateName name;
    name.text = text;
    return name;
}

bool operator==(const device::TemplateName& a, const device::TemplateName& b) {
    return a.isOrdinal == b.isOrdinal && (a.isOrdinal ? a.ordinal == b.ordinal : a.text == b.text);
}

TEST(DialogTemplate, ExtendedHeaderAndFont) {
    const std::vector<uint8_t> bytes = Resource(IDD_EVERY_CONTROL, RT_DIALOG);
    device::DialogTemplate dialog;
    std::string error;
    ASSERT_TRUE(device::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog, &error)) << error;
    EXPECT_TRUE(dialog.extended);
    EXPECT_EQ(dialog.helpId, 77u);
    EXPECT_EQ(dialog.style, DWORD(DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_SETFONT));
    EXPECT_EQ(dialog.exStyle, 0x80000000u);
    EXPECT_EQ(dialog.x, 10);
    EXPECT_EQ(dialog.y, 20);
    EXPECT_EQ(dialog.cx, 150);
    EXPECT_EQ(dialog.cy, 160);
    EXPECT_EQ(dialog.title, u"Every control \u2014 \u05E9\u05DC\u05D5\u05DD");
    EXPECT_TRUE(dialog.menu == Named(u""));
    EXPECT_TRUE(dialog.windowClass == Named(u""));
    EXPECT_TRUE(dialog.hasFont);
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.weight, 700);
    EXPECT_EQ(dialog.italic, 1);
    EXPECT_EQ(dialog.charset, 177);
    EXPECT_EQ(dialog.faceName, u"System");
}

struct ItemCase {
    DWORD id;
    device::TemplateName windowClass;
    device::TemplateName title;
    DWORD style;
    DWORD exStyle;
    DWORD helpId;
    short x, y, cx, cy;
};

TEST(DialogTemplate, EveryControlKindWithItsDefaultStyle) {
    const std::vector<uint8_t> bytes = Resource(IDD_EVERY_CONTROL, RT_DIALOG);
    device::DialogTemplate dialog;
    ASSERT_TRUE(device::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog));
    const WORD button = device::ButtonClassAtom, edit = device::EditClassAtom, stat = device::StaticClassAtom;
    const ItemCase expected[] = {
        {IDC_LEFT, Ordinal(stat), Named(u"Left"), Child | SS_LEFT | WS_GROUP | SS_NOPREFIX, 0, 0, 1, 2, 30, 8},
        {IDC_CENTRE, Ordinal(stat), Named(u"Centre"), Child | SS_CENTER | WS_GROUP, 0, 0, 1, 12, 30, 8},
        {IDC_RIGHT, Ordinal(stat), Named(u"Right"), Child | SS_RIGHT, 0, 0, 1, 22, 30, 8},  // NOT WS_GROUP
        {IDC_PUSH, Ordinal(button), Named(u"Push"), Child | BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 40, 2, 30, 12},
        {IDOK, Ordinal(button), Named(u"Default"), Child | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 0x20000, 55,
         40, 16, 30, 12},
        {IDC_EDIT, Ordinal(edit), Named(u""), Child | ES_RIGHT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 0, 1, 40,
         60, 12},
        {IDC_LIST, Ordinal(device::ListBoxClassAtom), Named(u""), Child | LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_VSCROLL,
         0, 0, 1, 54, 60, 40},
        {IDC_ONE, Ordinal(button), Named(u"One"), Child | BS_AUTORADIOBUTTON | WS_TABSTOP | WS_GROUP, 0, 0, 70, 40, 30,
         10},
        {IDC_TWO, Ordinal(button), Named(u"Two"), Child | BS_AUTORADIOBUTTON | WS_TABSTOP, 0, 0, 70, 52, 30, 10},
        {IDC_CHECK, Ordinal(button), Named(u"Check"), Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 0, 70, 64, 30, 10},
        {IDC_GROUP, Ordinal(button), Named(u"Group"), Child | BS_GROUPBOX, 0, 0, 68, 30, 40, 40},
        {IDC_ICON, Ordinal(stat), Ordinal(IDI_TEST), Child | SS_ICON, 0, 0, 110, 2, 0, 0},
        {0xFFFFFFFF, Ordinal(stat), Ordinal(IDB_MONO), Child | SS_BITMAP, 0, 0, 110, 30, 0, 0},
        {IDC_OWNER, Ordinal(button), Named(u"Owner"), Child | BS_OWNERDRAW | WS_TABSTOP, 0, 0, 1, 100, 60, 10},
        {IDC_CUSTOM, Named(u"MyClass"), Named(u""), WS_CHILD | WS_BORDER | 0x4, 0, 0, -5, -6, 7, 8},
        {IDC_COMBO, Ordinal(device::ComboBoxClassAtom), Named(u""), Child | 0x1 | WS_TABSTOP, 0, 0, 1, 120, 40, 50},
        {IDC_SCROLL, Ordinal(device::ScrollBarClassAtom), Named(u""), Child | 0x1, 0, 0, 1, 140, 40, 8},
    };
    ASSERT_EQ(dialog.items.size(), std::size(expected));
    for (size_t i = 0; i < dialog.items.size(); ++i) {
        const device::DialogItemTemplate& item = dialog.items[i];
        const ItemCase& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(i));
        EXPECT_EQ(item.id, want.id);
        EXPECT_TRUE(item.windowClass == want.windowClass);
        EXPECT_TRUE(item.title == want.title);
        EXPECT_EQ(item.style, want.style);
        EXPECT_EQ(item.exStyle, want.exStyle);
        EXPECT_EQ(item.helpId, want.helpId);
        EXPECT_EQ(item.x, want.x);
        EXPECT_EQ(item.y, want.y);
        EXPECT_EQ(item.cx, want.cx);
        EXPECT_EQ(item.cy, want.cy);
        EXPECT_TRUE(item.creationData.empty());
    }
    EXPECT_EQ(device::ControlClassName(dialog.items[0].windowClass), u"Static");
    EXPECT_EQ(device::ControlClassName(dialog.items[6].windowClass), u"ListBox");
    EXPECT_EQ(device::ControlClassName(dialog.items[14].windowClass), u"MyClass");
}

TEST(DialogTemplate, ClassicLayoutAndADialogWithoutFont) {
    std::vector<uint8_t> bytes = Resource(IDD_CLASSIC, RT_DIALOG);
    device::DialogTemplate dialog;
    ASSERT_TRUE(device::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog));
    EXPECT_FALSE(dialog.extended);
    EXPECT_EQ(dialog.style, DWORD(DS_MODALFRAME | WS_POPUP | WS_CAPTION | DS_SETFONT));
    EXPECT_EQ(dialog.title, u"Classic");
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.faceName, u"System");
    ASSERT_EQ(dialog.items.size(), 2u);
    EXPECT_EQ(dialog.items[0].id, 0xFFFFu);  // a WORD id: -1 reads back zero-extended
    EXPECT_EQ(dialog.items[0].title.text, u"Text");
    EXPECT_EQ(dialog.items[1].id, DWORD(IDCANCEL));
    EXPECT_EQ(dialog.items[1].style, Child | BS_PUSHBUTTON | WS_TABSTOP);

    bytes = Resource(IDD_PLAIN, RT_DIALOG);
    ASSERT_TRUE(device::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog));
    EXPECT_TRUE(dialog.extended);
    EXPECT_FALSE(dialog.hasFont);
    EXPECT_EQ(dialog.style, DWORD(WS_POPUP | WS_BORDER | WS_SYSMENU));  // the default without STYLE
    EXPECT_TRUE(dialog.items.empty());
}

// Every truncation of a good template must be refused without reading past its end (the
// sanitizer build turns any such read into a failure), and only the whole one accepted.
TEST(DialogTemplate, EveryTruncationIsRefused) {
    for (WORD id : {WORD(IDD_EVERY_CONTROL), WORD(IDD_CLASSIC)}) {
        const std::vector<uint8_t> bytes = Resource(id, RT_DIALOG);
        for (size_t size = 0; size < bytes.size(); ++size) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
            device::DialogTemplate dialog;
            std::string error;
            const bool parsed = device::ParseDialogTemplate(cut.data(), cut.size(), &dialog, &error);
            // The last item's creation-data word is the last thing a template holds.
            EXPECT_FALSE(parsed) << "dialog " << id << " cut to " << size << " of " << bytes.size();
            if (!parsed) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(DialogTemplate, ControlCountBeyondTheDataIsRefused) {
    std::vector<uint8_t> bytes = Resource(IDD_CLASSIC, RT_DIALOG);
    bytes[8] = 0xFF;  // cdit of a DLGTEMPLATE
    bytes[9] = 0xFF;
    device::DialogTemplate dialog;
    std::string error;
    EXPECT_FALSE(device::ParseDialogTemplate(bytes.data(), bytes.size(), &dialog, &error));
    EXPECT_NE(error.find("more controls"), std::string::npos) << error;
}

TEST(DialogTemplate, CreationDataOfBothLayouts) {
    // DLGTEMPLATE, no font, one button whose creation data is 4 bytes counted with their word.
    std::vector<uint8_t> classic = {
        0, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 10, 0, 10, 0,  // style WS_POPUP, 1 item
        0, 0, 0, 0, 0, 0,                                            // menu, class, title: 24 bytes
        0, 0, 0, 0x50, 0, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 9, 0,    // style, exstyle, rect, id 9
        0xFF, 0xFF, 0x80, 0, 0, 0,                                   // Button, no text
        6, 0, 0xAA, 0xBB, 0xCC, 0xDD,                                // 6 = the word and 4 bytes
    };
    device::DialogTemplate dialog;
    std::string error;
    ASSERT_TRUE(device::ParseDialogTemplate(classic.data(), classic.size(), &dialog, &error)) << error;
    ASSERT_EQ(dialog.items.size(), 1u);
    EXPECT_EQ(dialog.items[0].creationData, std::vector<BYTE>({0xAA, 0xBB, 0xCC, 0xDD}));
    EXPECT_EQ(dialog.items[0].id, 9u);
    EXPECT_EQ(dialog.items[0].cy, 4);
    classic[classic.size() - 6] = 8;  // claims two bytes more than there are
    EXPECT_FALSE(device::ParseDialogTemplate(classic.data(), classic.size(), &dialog, &error));

    // A template built in memory, size unknown: the reader follows its counts.
    classic[classic.size() - 6] = 6;
    EXPECT_TRUE(device::ParseDialogTemplate(classic.data(), SIZE_MAX, &dialog, &error)) << error;
}

TEST(MenuTemplate, TreeWithFlagsSeparatorsAndEscapes) {
    const std::vector<uint8_t> bytes = Resource(IDM_TEST, RT_MENU);
    std::vector<device::MenuTemplateItem> menu;
    std::string error;
    ASSERT_TRUE(device::ParseMenuTemplate(bytes.data(), bytes.size(), &menu, &error)) << error;
    ASSERT_EQ(menu.size(), 2u);
    const device::MenuTemplateItem& file = menu[0];
    EXPECT_EQ(file.text, u"&File");
    EXPECT_EQ(file.flags, MF_POPUP);
    ASSERT_EQ(file.items.size(), 5u);
    EXPECT_EQ(file.items[0].text, u"&Open\tCtrl+O");
    EXPECT_EQ(file.items[0].id, IDM_OPEN);
    EXPECT_EQ(file.items[0].flags, MF_CHECKED);
    EXPECT_EQ(file.items[1].text, u"&Save\x08" u"Ctrl+S");  // \a is the right-aligning 0x08
    EXPECT_EQ(file.items[1].flags, MF_GRAYED | MF_CHECKED);
    EXPECT_TRUE(file.items[2].separator);
    EXPECT_FALSE(file.items[1].separator);
    const device::MenuTemplateItem& recent = file.items[3];
    EXPECT_EQ(recent.flags, MF_POPUP);
    ASSERT_EQ(recent.items.size(), 1u);
    EXPECT_EQ(recent.items[0].text, u"One\x08Two");
    EXPECT_EQ(recent.items[0].id, IDM_RECENT);
    EXPECT_EQ(file.items[4].text, u"E&xit");
    EXPECT_EQ(menu[1].text, u"&Help");
    EXPECT_EQ(menu[1].id, IDM_HELP);
    EXPECT_EQ(menu[1].flags, 0x4000);  // MF_HELP

    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + size);
        EXPECT_FALSE(device::ParseMenuTemplate(cut.data(), cut.size(), &menu)) << "cut to " << size;
        EXPECT_TRUE(menu.empty());
    }
}

TEST(MenuTemplate, ExtendedTemplatesAndEndlessNestingAreRefused) {
    const uint8_t extended[] = {1, 0, 4, 0, 0, 0, 0, 0};
    std::vector<device::MenuTemplateItem> menu;
    std::string error;
    EXPECT_FALSE(device::ParseMenuTemplate(extended, sizeof extended, &menu, &error));
    EXPECT_NE(error.find("extended"), std::string::npos);
    // Pop-up inside pop-up, without end: the depth limit stops it before the stack does.
    std::vector<uint8_t> nested = {0, 0, 0, 0};
    for (int i = 0; i < 5000; ++i) nested.insert(nested.end(), {0x10, 0, 'x', 0, 0, 0});
    EXPECT_FALSE(device::ParseMenuTemplate(nested.data(), nested.size(), &menu, &error));
}

TEST(AcceleratorTable, EntriesAndTheirFlags) {
    const std::vector<uint8_t> bytes = Resource(IDA_TEST, RT_ACCELERATOR);
    std::vector<ACCEL> table;
    std::string error;
    ASSERT_TRUE(device::ParseAcceleratorTable(bytes.data(), bytes.size(), &table, &error)) << error;
    struct Expected {
        BYTE fVirt;
        WORD key;
        WORD cmd;
    };
    const Expected expected[] = {
        {FVIRTKEY | FCONTROL, 'D', IDM_OPEN},
        {0, 3, IDM_SAVE},  // "^C": the control character
        {FALT, 'k', IDM_EXIT},
        {FVIRTKEY | FSHIFT | FNOINVERT, 0x72, IDM_HELP},  // VK_F3
        {0, 65, IDM_RECENT},
    };
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].fVirt, expected[i].fVirt) << i;
        EXPECT_EQ(table[i].key, expected[i].key) << i;
        EXPECT_EQ(table[i].cmd, expected[i].cmd) << i;
    }
    // Only the last entry carries the end flag; without it the table is damaged.
    for (size_t entry = 0; entry + 1 < table.size(); ++entry) EXPECT_EQ(bytes[entry * 8] & 0x80, 0);
    EXPECT_EQ(bytes[(table.size() - 1) * 8] & 0x80, 0x80);
    std::vector<uint8_t> unterminated = bytes;
    unterminated[(table.size() - 1) * 8] &= 0x7F;
    EXPECT_FALSE(device::ParseAcceleratorTable(unterminated.data(), unterminated.size(), &table, &error));
    EXPECT_TRUE(table.empty());
}

}  // namespace
