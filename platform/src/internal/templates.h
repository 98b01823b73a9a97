// Readers for the templates stored in resources: dialogs, menus, accelerator tables.
//
// The dialog manager and the menus build windows from these plain records instead of
// walking the packed layouts themselves. Every reader checks each field against the size it
// is given and fails with a reason rather than read past the end: a damaged template is
// refused, never half-used. A template built in memory by the program has no known size;
// pass SIZE_MAX, and the reader then trusts its terminators and counts.
#pragma once

#include "device/menus.h"
#include "device/types.h"

#include <cstddef>
#include <string>
#include <vector>

namespace device {

// A field that is either a number (stored as 0xFFFF and the number) or a string; neither
// (a single 0) is an empty string.
struct TemplateName {
    bool isOrdinal = false;
    WORD ordinal = 0;
    std::u16string text;
};

// The predefined control classes a template stores as numbers.
constexpr WORD ButtonClassAtom = 0x0080;
constexpr WORD EditClassAtom = 0x0081;
constexpr WORD StaticClassAtom = 0x0082;
constexpr WORD ListBoxClassAtom = 0x0083;
constexpr WORD ScrollBarClassAtom = 0x0084;
constexpr WORD ComboBoxClassAtom = 0x0085;

// The class name a control is created with: "Button" for atom 0x0080, and so on; the text
// itself for a named class; empty for an unknown atom.
std::u16string ControlClassName(const TemplateName& windowClass);

struct DialogItemTemplate {
    DWORD helpId = 0;  // DLGTEMPLATEEX only
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    DWORD id = 0;  // a DLGTEMPLATE item's WORD id is zero-extended: -1 reads 0xFFFF
    TemplateName windowClass;
    TemplateName title;  // the text, or the number of an icon or bitmap resource
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;  // DLGTEMPLATEEX
    DWORD helpId = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    TemplateName menu;
    TemplateName windowClass;
    std::u16string title;
    bool hasFont = false;  // DS_SETFONT (or DS_SHELLFONT)
    WORD pointSize = 0;
    WORD weight = 0;  // DLGTEMPLATEEX only
    BYTE italic = 0;
    BYTE charset = 0;
    std::u16string faceName;
    std::vector<DialogItemTemplate> items;
};

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* error = nullptr);

// One entry of a MENU template. `flags` holds the MF_ option bits (MF_POPUP, MF_CHECKED,
// MF_GRAYED, ...) without MF_END; a pop-up has `items` and no id.
struct MenuTemplateItem {
    WORD flags = 0;
    WORD id = 0;
    bool separator = false;  // MENUITEM SEPARATOR: no text, id 0, or MF_SEPARATOR
    std::u16string text;
    std::vector<MenuTemplateItem> items;
};

bool ParseMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>* out, std::string* error = nullptr);

// The entries of an RT_ACCELERATOR resource, the end-of-table flag (0x80) removed.
bool ParseAcceleratorTable(const void* data, size_t size, std::vector<ACCEL>* out, std::string* error = nullptr);

}  // namespace device
