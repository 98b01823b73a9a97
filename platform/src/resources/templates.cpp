// Readers of DLGTEMPLATE(EX), MENU and RT_ACCELERATOR layouts, bounds-checked field by field.
#include "internal/templates.h"

#include "device/dialogs.h"

#include <cstdint>

namespace device {

namespace {

constexpr size_t MaxTextUnits = 0x10000;
constexpr int MaxMenuDepth = 32;

class Reader {
public:
    Reader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    bool Byte(BYTE* v) {
        if (!Has(1)) return false;
        *v = data_[offset_++];
        return true;
    }
    bool Word(WORD* v) {
        if (!Has(2)) return false;
        *v = static_cast<WORD>(data_[offset_] | (data_[offset_ + 1] << 8));
        offset_ += 2;
        return true;
    }
    bool Short(short* v) {
        WORD w = 0;
        if (!Word(&w)) return false;
        *v = static_cast<short>(w);
        return true;
    }
    bool Dword(DWORD* v) {
        WORD low = 0, high = 0;
        if (!Word(&low) || !Word(&high)) return false;
        *v = low | (static_cast<DWORD>(high) << 16);
        return true;
    }
    bool Text(std::u16string* text) {
        text->clear();
        for (;;) {
            WORD unit = 0;
            if (!Word(&unit)) return false;
            if (unit == 0) return true;
            if (text->size() >= MaxTextUnits) return false;
            text->push_back(static_cast<char16_t>(unit));
        }
    }
    bool Name(TemplateName* name) {
        *name = TemplateName();
        WORD first = 0;
        if (!Word(&first)) return false;
        if (first == 0) return true;
        if (first == 0xFFFF) {
            name->isOrdinal = true;
            return Word(&name->ordinal);
        }
        std::u16string rest;
        if (!Text(&rest)) return false;
        name->text = static_cast<char16_t>(first) + rest;
        return true;
    }
    bool Skip(size_t n) {
        if (!Has(n)) return false;
        offset_ += n;
        return true;
    }
    // Alignment counts from the start of the template, which the resource table keeps 4-aligned.
    bool AlignTo(size_t n) { return Skip((n - offset_ % n) % n); }
    size_t Remaining() const { return size_ - offset_; }

private:
    bool Has(size_t n) const { return n <= size_ - offset_; }

    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

bool ParseMenuItems(Reader& r, std::vector<MenuTemplateItem>* out, int depth, std::string* error) {
    if (depth > MaxMenuDepth) return Fail(error, "menu template nested too deeply");
    for (;;) {
        MenuTemplateItem item;
        WORD option = 0;
        if (!r.Word(&option)) return Fail(error, "menu template ends inside an item");
        const bool popup = option & MF_POPUP;
        if (!popup && !r.Word(&item.id)) return Fail(error, "menu template ends inside an item");
        if (!r.Text(&item.text)) return Fail(error, "menu item text is not terminated");
        item.flags = static_cast<WORD>(option & ~MF_END);
        if (popup) {
            if (!ParseMenuItems(r, &item.items, depth + 1, error)) return false;
        } else {
            item.separator = (option & MF_SEPARATOR) || (item.id == 0 && item.text.empty());
        }
        out->push_back(std::move(item));
        if (option & MF_END) return true;
    }
}

}  // namespace

std::u16string ControlClassName(const TemplateName& windowClass) {
    if (!windowClass.isOrdinal) return windowClass.text;
    switch (windowClass.ordinal) {
    case ButtonClassAtom: return u"Button";
    case EditClassAtom: return u"Edit";
    case StaticClassAtom: return u"Static";
    case ListBoxClassAtom: return u"ListBox";
    case ScrollBarClassAtom: return u"ScrollBar";
    case ComboBoxClassAtom: return u"ComboBox";
    default: return std::u16string();
    }
}

bool ParseDialogTemplate(const void* data, size_t size, DialogTemplate* out, std::string* error) {
    *out = DialogTemplate();
    Reader r(data, size);
    WORD first = 0, second = 0;
    if (!r.Word(&first) || !r.Word(&second)) return Fail(error, "dialog template too short");
    WORD count = 0;
    if (first == 1 && second == 0xFFFF) {
        out->extended = true;
        if (!r.Dword(&out->helpId) || !r.Dword(&out->exStyle) || !r.Dword(&out->style))
            return Fail(error, "dialog template too short");
    } else {
        out->style = first | (static_cast<DWORD>(second) << 16);
        if (!r.Dword(&out->exStyle)) return Fail(error, "dialog template too short");
    }
    if (!r.Word(&count) || !r.Short(&out->x) || !r.Short(&out->y) || !r.Short(&out->cx) || !r.Short(&out->cy))
        return Fail(error, "dialog template too short");
    if (!r.Name(&out->menu) || !r.Name(&out->windowClass) || !r.Text(&out->title))
        return Fail(error, "dialog template ends inside its menu, class or title");
    if (out->style & DS_SETFONT) {
        out->hasFont = true;
        if (!r.Word(&out->pointSize)) return Fail(error, "dialog template ends inside its font");
        if (out->extended && (!r.Word(&out->weight) || !r.Byte(&out->italic) || !r.Byte(&out->charset)))
            return Fail(error, "dialog template ends inside its font");
        if (!r.Text(&out->faceName)) return Fail(error, "dialog template ends inside its font name");
    }
    // Every item takes at least its fixed fields and three empty words.
    const size_t smallestItem = out->extended ? 24 + 6 : 18 + 6;
    if (count > r.Remaining() / smallestItem) return Fail(error, "dialog template claims more controls than it holds");
    out->items.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        DialogItemTemplate item;
        if (!r.AlignTo(4)) return Fail(error, "dialog template ends before a control");
        bool ok = true;
        if (out->extended) ok = r.Dword(&item.helpId) && r.Dword(&item.exStyle) && r.Dword(&item.style);
        else ok = r.Dword(&item.style) && r.Dword(&item.exStyle);
        ok = ok && r.Short(&item.x) && r.Short(&item.y) && r.Short(&item.cx) && r.Short(&item.cy);
        if (out->extended) {
            ok = ok && r.Dword(&item.id);
        } else {
            WORD id = 0;
            ok = ok && r.Word(&id);
            item.id = id;
        }
        if (!ok) return Fail(error, "dialog template ends inside a control");
        if (!r.Name(&item.windowClass) || !r.Name(&item.title))
            return Fail(error, "dialog template ends inside a control's class or text");
        WORD extra = 0;
        if (!r.Word(&extra)) return Fail(error, "dialog template ends inside a control");
        // A DLGTEMPLATE item's count includes its own word; a DLGTEMPLATEEX item's does not.
        size_t bytes = extra;
        if (!out->extended && extra) {
            if (extra < 2) return Fail(error, "dialog template has a bad creation data size");
            bytes = extra - 2u;
        }
        if (bytes > r.Remaining()) return Fail(error, "dialog template ends inside a control's creation data");
        item.creationData.resize(bytes);
        for (size_t b = 0; b < bytes; ++b) r.Byte(&item.creationData[b]);
        out->items.push_back(std::move(item));
    }
    return true;
}

bool ParseMenuTemplate(const void* data, size_t size, std::vector<MenuTemplateItem>* out, std::string* error) {
    out->clear();
    Reader r(data, size);
    WORD version = 0, offset = 0;
    if (!r.Word(&version) || !r.Word(&offset)) return Fail(error, "menu template too short");
    if (version != 0) return Fail(error, "not a MENU template (extended menu templates are not supported)");
    if (!r.Skip(offset)) return Fail(error, "menu template too short");
    if (!ParseMenuItems(r, out, 0, error)) {
        out->clear();
        return false;
    }
    return true;
}

bool ParseAcceleratorTable(const void* data, size_t size, std::vector<ACCEL>* out, std::string* error) {
    out->clear();
    Reader r(data, size);
    for (;;) {
        WORD flags = 0, key = 0, command = 0, padding = 0;
        if (!r.Word(&flags) || !r.Word(&key) || !r.Word(&command) || !r.Word(&padding)) {
            out->clear();
            return Fail(error, "accelerator table ends without its last entry");
        }
        if (out->size() >= 0x10000) {
            out->clear();
            return Fail(error, "accelerator table too long");
        }
        ACCEL entry;
        entry.fVirt = static_cast<BYTE>(flags & 0x7F);
        entry.key = key;
        entry.cmd = command;
        out->push_back(entry);
        if (flags & 0x80) return true;
    }
}

}  // namespace device
