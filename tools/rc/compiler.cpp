#include "compiler.h"

#include "expression.h"
#include "files.h"
#include "lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>

namespace rc {

namespace {

constexpr uint16_t RT_BITMAP = 2;
constexpr uint16_t RT_ICON = 3;
constexpr uint16_t RT_MENU = 4;
constexpr uint16_t RT_DIALOG = 5;
constexpr uint16_t RT_STRING = 6;
constexpr uint16_t RT_ACCELERATOR = 9;
constexpr uint16_t RT_RCDATA = 10;
constexpr uint16_t RT_GROUP_ICON = 14;

constexpr uint32_t WS_POPUP = 0x80000000;
constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_BORDER = 0x00800000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t DS_SETFONT = 0x40;

constexpr uint16_t MF_GRAYED = 0x0001;
constexpr uint16_t MF_DISABLED = 0x0002;
constexpr uint16_t MF_CHECKED = 0x0008;
constexpr uint16_t MF_POPUP = 0x0010;
constexpr uint16_t MF_MENUBARBREAK = 0x0020;
constexpr uint16_t MF_MENUBREAK = 0x0040;
constexpr uint16_t MF_END = 0x0080;
constexpr uint16_t MF_HELP = 0x4000;

constexpr uint16_t FVIRTKEY = 0x01;
constexpr uint16_t FNOINVERT = 0x02;
constexpr uint16_t FSHIFT = 0x04;
constexpr uint16_t FCONTROL = 0x08;
constexpr uint16_t FALT = 0x10;
constexpr uint16_t AcceleratorLast = 0x80;

constexpr int MaxMenuDepth = 16;

// Little-endian output with the alignment rules of the templates.
class ByteWriter {
public:
    void Byte(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
    void Word(uint32_t v) {
        Byte(v & 0xFF);
        Byte((v >> 8) & 0xFF);
    }
    void Dword(uint32_t v) {
        Word(v & 0xFFFF);
        Word(v >> 16);
    }
    void Units(const std::u16string& text) {
        for (char16_t unit : text) Word(unit);
    }
    void Text(const std::u16string& text) {
        Units(text);
        Word(0);
    }
    void Bytes(const std::string& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
    void AlignTo(size_t n) {
        while (out_.size() % n) out_.push_back(0);
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

private:
    std::vector<uint8_t> out_;
};

// A template field that holds either a number (0xFFFF, then the number) or a string.
struct NameOrOrdinal {
    bool isOrdinal = false;
    uint16_t ordinal = 0;
    std::u16string text;
};

void WriteNameOrOrdinal(ByteWriter& w, const NameOrOrdinal& value) {
    if (value.isOrdinal) {
        w.Word(0xFFFF);
        w.Word(value.ordinal);
    } else {
        w.Text(value.text);
    }
}

NameOrOrdinal Ordinal(uint16_t n) {
    NameOrOrdinal value;
    value.isOrdinal = true;
    value.ordinal = n;
    return value;
}

struct ControlKind {
    const char* keyword;
    enum Shape { Text, NoText, Icon, Generic } shape;
    uint16_t atom;          // predefined class
    uint32_t defaultStyle;  // before WS_CHILD | WS_VISIBLE, which every control gets
};

constexpr uint16_t ButtonAtom = 0x0080;
constexpr uint16_t EditAtom = 0x0081;
constexpr uint16_t StaticAtom = 0x0082;
constexpr uint16_t ListBoxAtom = 0x0083;
constexpr uint16_t ScrollBarAtom = 0x0084;
constexpr uint16_t ComboBoxAtom = 0x0085;

// The control statements with their documented default styles.
const ControlKind kControlKinds[] = {
    {"CONTROL", ControlKind::Generic, 0, 0},
    {"LTEXT", ControlKind::Text, StaticAtom, 0x0 | WS_GROUP},
    {"CTEXT", ControlKind::Text, StaticAtom, 0x1 | WS_GROUP},
    {"RTEXT", ControlKind::Text, StaticAtom, 0x2 | WS_GROUP},
    {"ICON", ControlKind::Icon, StaticAtom, 0x3},
    {"PUSHBUTTON", ControlKind::Text, ButtonAtom, 0x0 | WS_TABSTOP},
    {"DEFPUSHBUTTON", ControlKind::Text, ButtonAtom, 0x1 | WS_TABSTOP},
    {"PUSHBOX", ControlKind::Text, ButtonAtom, 0xA | WS_TABSTOP},
    {"CHECKBOX", ControlKind::Text, ButtonAtom, 0x2 | WS_TABSTOP},
    {"AUTOCHECKBOX", ControlKind::Text, ButtonAtom, 0x3 | WS_TABSTOP},
    {"STATE3", ControlKind::Text, ButtonAtom, 0x5 | WS_TABSTOP},
    {"AUTO3STATE", ControlKind::Text, ButtonAtom, 0x6 | WS_TABSTOP},
    {"RADIOBUTTON", ControlKind::Text, ButtonAtom, 0x4 | WS_TABSTOP},
    {"AUTORADIOBUTTON", ControlKind::Text, ButtonAtom, 0x9 | WS_TABSTOP},
    {"GROUPBOX", ControlKind::Text, ButtonAtom, 0x7},
    {"EDITTEXT", ControlKind::NoText, EditAtom, 0x0 | WS_BORDER | WS_TABSTOP},
    {"LISTBOX", ControlKind::NoText, ListBoxAtom, 0x1 | WS_BORDER},
    {"COMBOBOX", ControlKind::NoText, ComboBoxAtom, 0x1 | WS_TABSTOP},
    {"SCROLLBAR", ControlKind::NoText, ScrollBarAtom, 0x0},
};

// Class names that the templates store as atoms.
bool ClassAtom(const std::string& name, uint16_t* atom) {
    static const std::pair<const char*, uint16_t> classes[] = {
        {"BUTTON", ButtonAtom}, {"EDIT", EditAtom}, {"STATIC", StaticAtom},
        {"LISTBOX", ListBoxAtom}, {"SCROLLBAR", ScrollBarAtom}, {"COMBOBOX", ComboBoxAtom},
    };
    std::string upper;
    for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& entry : classes) {
        if (upper == entry.first) {
            *atom = entry.second;
            return true;
        }
    }
    return false;
}

struct DialogItem {
    uint32_t helpId = 0;
    uint32_t exStyle = 0;
    uint32_t style = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
    NameOrOrdinal windowClass;
    NameOrOrdinal title;
};

struct MenuNode {
    uint16_t flags = 0;
    uint16_t id = 0;
    std::u16string text;
    bool popup = false;
    std::vector<MenuNode> children;
};

struct StringEntry {
    std::u16string text;
    Location where;
};

std::string Where(const Location& where) { return where.file + ":" + std::to_string(where.line); }

class Compiler {
public:
    Compiler(const std::string& scriptPath, const std::vector<std::string>& includeDirs)
        : tokens_(scriptPath, includeDirs) {}

    Compilation Run() {
        while (tokens_.Peek().kind != TokenKind::End) Statement();
        StringBlocks();
        Compilation result;
        result.resources = std::move(resources_);
        std::sort(result.resources.begin(), result.resources.end(), [](const Resource& a, const Resource& b) {
            return a.type != b.type ? a.type < b.type : a.id < b.id;
        });
        result.dependencies = tokens_.Dependencies();
        return result;
    }

private:
    // ---- tokens ----
    [[noreturn]] void Fail(const Token& token, const std::string& expected) {
        throw CompileError(token.where, "expected " + expected + ", found " + Describe(token));
    }
    bool IsPunct(const char* p) {
        const Token& t = tokens_.Peek();
        return t.kind == TokenKind::Punct && t.text == p;
    }
    bool Accept(const char* p) {
        if (!IsPunct(p)) return false;
        tokens_.Next();
        return true;
    }
    void Expect(const char* p, const std::string& context) {
        if (!Accept(p)) Fail(tokens_.Peek(), std::string("'") + p + "' " + context);
    }
    bool AcceptKeyword(const char* keyword) {
        if (!IsKeyword(tokens_.Peek(), keyword)) return false;
        tokens_.Next();
        return true;
    }
    void Begin(const std::string& what) {
        if (AcceptKeyword("BEGIN") || Accept("{")) return;
        Fail(tokens_.Peek(), "BEGIN to open " + what);
    }
    bool AtEnd() { return IsKeyword(tokens_.Peek(), "END") || IsPunct("}"); }
    void End(const std::string& what) {
        if (AcceptKeyword("END") || Accept("}")) return;
        Fail(tokens_.Peek(), "END to close " + what);
    }
    int64_t Number(const std::string& what, int64_t min, int64_t max) {
        const Location where = tokens_.Peek().where;
        const Value value = ParseExpression(tokens_, what);
        if (value.value < min || value.value > max)
            throw CompileError(where, std::to_string(value.value) + " is out of range for " + what + " (" +
                                          std::to_string(min) + " to " + std::to_string(max) + ")");
        return value.value;
    }
    int16_t Coordinate(const std::string& what) { return static_cast<int16_t>(Number(what, -32768, 32767)); }
    uint16_t Word(const std::string& what) { return static_cast<uint16_t>(Number(what, -32768, 65535)); }
    uint32_t Dword(const std::string& what) { return static_cast<uint32_t>(Number(what, INT32_MIN, UINT32_MAX)); }
    std::u16string Text(const std::string& what) {
        if (tokens_.Peek().kind != TokenKind::String) Fail(tokens_.Peek(), what + " in double quotes");
        return tokens_.Next().units;
    }
    NameOrOrdinal TextOrOrdinal(const std::string& what) {
        if (tokens_.Peek().kind == TokenKind::String) {
            NameOrOrdinal value;
            value.text = tokens_.Next().units;
            return value;
        }
        if (!StartsExpression(tokens_.Peek())) Fail(tokens_.Peek(), what + " (a string, or the number of a resource)");
        return Ordinal(Word(what));
    }
    void SkipMemoryOptions() {
        static const char* const options[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE",
                                              "PRELOAD", "LOADONCALL", "SHARED", "NONSHARED"};
        for (bool again = true; again;) {
            again = false;
            for (const char* option : options) {
                if (AcceptKeyword(option)) again = true;
            }
        }
    }
    // LANGUAGE, CHARACTERISTICS and VERSION say nothing the device uses.
    bool SkipInformationStatement() {
        if (AcceptKeyword("LANGUAGE")) {
            Number("the language", 0, 0xFFFF);
            Expect(",", "between the language and the sublanguage");
            Number("the sublanguage", 0, 0xFFFF);
            return true;
        }
        if (AcceptKeyword("CHARACTERISTICS") || AcceptKeyword("VERSION")) {
            Dword("a DWORD value");
            return true;
        }
        return false;
    }

    void Add(uint16_t type, uint16_t id, std::vector<uint8_t> data, const Location& where) {
        for (const Resource& existing : resources_) {
            if (existing.type == type && existing.id == id)
                throw CompileError(where, TypeName(type) + " " + std::to_string(id) + " is already defined at " +
                                              Where(existing.where));
        }
        if (data.size() > UINT32_MAX) throw CompileError(where, "the resource is larger than 4 GB");
        Resource resource;
        resource.type = type;
        resource.id = id;
        resource.data = std::move(data);
        resource.where = where;
        resources_.push_back(std::move(resource));
    }

    std::vector<uint8_t> ReadFile(const Token& nameToken) {
        const std::string path = tokens_.FindReferencedFile(nameToken.bytes, nameToken.where);
        std::ifstream in(path, std::ios::binary);
        if (!in) throw CompileError(nameToken.where, "cannot read '" + path + "'");
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    Token FileName(const std::string& what) {
        if (tokens_.Peek().kind != TokenKind::String) Fail(tokens_.Peek(), "the " + what + " file's name in double quotes");
        return tokens_.Next();
    }

    // ---- statements ----
    void Statement() {
        const Token first = tokens_.Peek();
        if (IsKeyword(first, "STRINGTABLE")) {
            tokens_.Next();
            StringTable();
            return;
        }
        if (SkipInformationStatement()) return;
        const Location where = first.where;
        if (first.kind == TokenKind::Identifier && !StartsExpression(first))
            throw CompileError(where, "'" + first.text + "' is not defined: expected a resource id (a number, or a name " +
                                          "#defined as one) or STRINGTABLE");
        const uint16_t id = static_cast<uint16_t>(Number("a resource id", 1, 65535));
        const Token type = tokens_.Next();
        if (IsKeyword(type, "DIALOG")) return Dialog(id, false, where);
        if (IsKeyword(type, "DIALOGEX")) return Dialog(id, true, where);
        if (IsKeyword(type, "MENU")) return Menu(id, where);
        if (IsKeyword(type, "BITMAP")) return Bitmap(id, where);
        if (IsKeyword(type, "ICON")) return Icon(id, where);
        if (IsKeyword(type, "RCDATA") || IsKeyword(type, "SHMENUBAR")) return Data(RT_RCDATA, id, where);
        if (IsKeyword(type, "ACCELERATORS")) return Accelerators(id, where);
        if (type.kind == TokenKind::Number) {
            if (type.number < 1 || type.number > 0xFFFF)
                throw CompileError(type.where, "a resource type number must be 1 to 65535");
            return Data(static_cast<uint16_t>(type.number), id, where);
        }
        Fail(type, "a resource type (DIALOG, DIALOGEX, MENU, BITMAP, ICON, RCDATA, SHMENUBAR, ACCELERATORS or a "
                   "type number) after resource id " + std::to_string(id));
    }

    void Dialog(uint16_t id, bool extended, const Location& where) {
        SkipMemoryOptions();
        const int16_t x = Coordinate("the dialog's x");
        Expect(",", "after the dialog's x");
        const int16_t y = Coordinate("the dialog's y");
        Expect(",", "after the dialog's y");
        const int16_t cx = Coordinate("the dialog's width");
        Expect(",", "after the dialog's width");
        const int16_t cy = Coordinate("the dialog's height");
        uint32_t helpId = 0;
        if (extended && Accept(",")) helpId = Dword("the dialog's help id");

        uint32_t style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        uint32_t exStyle = 0;
        std::u16string title;
        NameOrOrdinal menu, windowClass;
        bool hasFont = false;
        uint16_t pointSize = 0, weight = 0;
        uint8_t italic = 0, charset = 1;  // DEFAULT_CHARSET
        std::u16string face;
        for (;;) {
            if (AcceptKeyword("STYLE")) {
                style = ParseStyle(tokens_, 0, "the dialog's style");
            } else if (AcceptKeyword("EXSTYLE")) {
                exStyle = ParseStyle(tokens_, 0, "the dialog's extended style");
            } else if (AcceptKeyword("CAPTION")) {
                title = Text("the dialog's caption");
            } else if (AcceptKeyword("FONT")) {
                hasFont = true;
                pointSize = static_cast<uint16_t>(Number("the font's point size", 0, 65535));
                Expect(",", "after the font's point size");
                face = Text("the font's face name");
                if (extended && Accept(",")) {
                    weight = static_cast<uint16_t>(Number("the font's weight", 0, 1000));
                    if (Accept(",")) {
                        italic = static_cast<uint8_t>(Number("the font's italic flag", 0, 1));
                        if (Accept(",")) charset = static_cast<uint8_t>(Number("the font's character set", 0, 255));
                    }
                }
            } else if (AcceptKeyword("MENU")) {
                menu = TextOrOrdinal("the dialog's menu");
            } else if (AcceptKeyword("CLASS")) {
                windowClass = TextOrOrdinal("the dialog's window class");
            } else if (!SkipInformationStatement()) {
                break;
            }
        }
        if (hasFont) style |= DS_SETFONT;
        else if (style & DS_SETFONT)
            throw CompileError(where, "the dialog's style has DS_SETFONT but the dialog has no FONT statement");

        Begin("the dialog's controls");
        std::vector<DialogItem> items;
        while (!AtEnd()) items.push_back(Control(extended));
        End("the dialog's controls");
        if (items.size() > 0xFFFF) throw CompileError(where, "a dialog holds at most 65535 controls");

        ByteWriter w;
        if (extended) {
            w.Word(1);
            w.Word(0xFFFF);
            w.Dword(helpId);
            w.Dword(exStyle);
            w.Dword(style);
        } else {
            w.Dword(style);
            w.Dword(exStyle);
        }
        w.Word(static_cast<uint32_t>(items.size()));
        w.Word(static_cast<uint16_t>(x));
        w.Word(static_cast<uint16_t>(y));
        w.Word(static_cast<uint16_t>(cx));
        w.Word(static_cast<uint16_t>(cy));
        WriteNameOrOrdinal(w, menu);
        WriteNameOrOrdinal(w, windowClass);
        w.Text(title);
        if (hasFont) {
            w.Word(pointSize);
            if (extended) {
                w.Word(weight);
                w.Byte(italic);
                w.Byte(charset);
            }
            w.Text(face);
        }
        for (const DialogItem& item : items) {
            w.AlignTo(4);
            if (extended) {
                w.Dword(item.helpId);
                w.Dword(item.exStyle);
                w.Dword(item.style);
            } else {
                w.Dword(item.style);
                w.Dword(item.exStyle);
            }
            w.Word(static_cast<uint16_t>(item.x));
            w.Word(static_cast<uint16_t>(item.y));
            w.Word(static_cast<uint16_t>(item.cx));
            w.Word(static_cast<uint16_t>(item.cy));
            if (extended) w.Dword(item.id);
            else w.Word(item.id);
            WriteNameOrOrdinal(w, item.windowClass);
            WriteNameOrOrdinal(w, item.title);
            w.Word(0);  // no creation data
        }
        Add(RT_DIALOG, id, w.Take(), where);
    }

    DialogItem Control(bool extended) {
        const Token keyword = tokens_.Next();
        const ControlKind* kind = nullptr;
        for (const ControlKind& candidate : kControlKinds) {
            if (IsKeyword(keyword, candidate.keyword)) kind = &candidate;
        }
        if (!kind)
            Fail(keyword, "a control statement (CONTROL, LTEXT, CTEXT, RTEXT, PUSHBUTTON, DEFPUSHBUTTON, EDITTEXT, "
                          "LISTBOX, AUTORADIOBUTTON, GROUPBOX, ICON, ...) or END");
        const std::string name = keyword.text;
        DialogItem item;
        item.windowClass = Ordinal(kind->atom);
        const uint32_t base = WS_CHILD | WS_VISIBLE | kind->defaultStyle;
        auto id = [&] {
            item.id = extended ? Dword(name + "'s id") : Word(name + "'s id");
            if (!extended) item.id &= 0xFFFF;
        };
        auto rectangle = [&] {
            item.x = Coordinate(name + "'s x");
            Expect(",", "after " + name + "'s x");
            item.y = Coordinate(name + "'s y");
            Expect(",", "after " + name + "'s y");
            item.cx = Coordinate(name + "'s width");
            Expect(",", "after " + name + "'s width");
            item.cy = Coordinate(name + "'s height");
        };
        auto extendedStyleAndHelp = [&] {
            if (Accept(",")) {
                item.exStyle = ParseStyle(tokens_, 0, name + "'s extended style");
                if (extended && Accept(",")) item.helpId = Dword(name + "'s help id");
            }
        };

        switch (kind->shape) {
        case ControlKind::Generic: {
            item.title = TextOrOrdinal("the control's text");
            Expect(",", "after the control's text");
            id();
            Expect(",", "after the control's id");
            const Token& cls = tokens_.Peek();
            uint16_t atom = 0;
            if (cls.kind == TokenKind::String) {
                const Token token = tokens_.Next();
                if (ClassAtom(token.bytes, &atom)) {
                    item.windowClass = Ordinal(atom);
                } else {
                    item.windowClass = NameOrOrdinal();
                    item.windowClass.text = token.units;
                }
            } else if (cls.kind == TokenKind::Identifier && ClassAtom(cls.text, &atom)) {
                tokens_.Next();
                item.windowClass = Ordinal(atom);
            } else {
                Fail(cls, "the control's class (\"Button\", \"Edit\", \"Static\", \"ListBox\", \"ScrollBar\", "
                          "\"ComboBox\" or another class name in double quotes)");
            }
            Expect(",", "after the control's class");
            item.style = ParseStyle(tokens_, WS_CHILD | WS_VISIBLE, "the control's style");
            Expect(",", "after the control's style");
            rectangle();
            extendedStyleAndHelp();
            break;
        }
        case ControlKind::Icon:
            item.title = TextOrOrdinal("the icon's name");
            Expect(",", "after the icon's name");
            id();
            Expect(",", "after ICON's id");
            item.x = Coordinate("ICON's x");
            Expect(",", "after ICON's x");
            item.y = Coordinate("ICON's y");
            item.style = base;
            if (Accept(",")) {
                item.cx = Coordinate("ICON's width");
                Expect(",", "after ICON's width");
                item.cy = Coordinate("ICON's height");
                if (Accept(",")) {
                    item.style = ParseStyle(tokens_, base, "ICON's style");
                    extendedStyleAndHelp();
                }
            }
            break;
        case ControlKind::Text:
        case ControlKind::NoText:
            if (kind->shape == ControlKind::Text) {
                item.title.text = Text(name + "'s text");
                Expect(",", "after " + name + "'s text");
            }
            id();
            Expect(",", "after " + name + "'s id");
            rectangle();
            item.style = base;
            if (Accept(",")) {
                item.style = ParseStyle(tokens_, base, name + "'s style");
                extendedStyleAndHelp();
            }
            break;
        }
        return item;
    }

    void Menu(uint16_t id, const Location& where) {
        SkipMemoryOptions();
        while (SkipInformationStatement()) {
        }
        std::vector<MenuNode> items;
        MenuItems(items, 0, "the menu");
        if (items.empty()) throw CompileError(where, "the menu has no items");
        ByteWriter w;
        w.Word(0);  // MENUITEMTEMPLATEHEADER: version 0, items right after it
        w.Word(0);
        WriteMenuItems(w, items);
        Add(RT_MENU, id, w.Take(), where);
    }

    uint16_t MenuOptions() {
        uint16_t flags = 0;
        for (;;) {
            const bool comma = Accept(",");
            const Token& t = tokens_.Peek();
            uint16_t flag = 0;
            if (IsKeyword(t, "CHECKED")) flag = MF_CHECKED;
            else if (IsKeyword(t, "GRAYED")) flag = MF_GRAYED;
            else if (IsKeyword(t, "INACTIVE")) flag = MF_DISABLED;
            else if (IsKeyword(t, "HELP")) flag = MF_HELP;
            else if (IsKeyword(t, "MENUBARBREAK")) flag = MF_MENUBARBREAK;
            else if (IsKeyword(t, "MENUBREAK")) flag = MF_MENUBREAK;
            if (!flag) {
                if (comma) Fail(t, "a menu item option (CHECKED, GRAYED, INACTIVE, HELP, MENUBREAK, MENUBARBREAK)");
                return flags;
            }
            tokens_.Next();
            flags |= flag;
        }
    }

    void MenuItems(std::vector<MenuNode>& out, int depth, const std::string& what) {
        if (depth > MaxMenuDepth) throw CompileError(tokens_.Peek().where, "menus nested more than 16 deep");
        Begin(what + "'s items");
        while (!AtEnd()) {
            const Token keyword = tokens_.Next();
            MenuNode node;
            if (IsKeyword(keyword, "MENUITEM")) {
                if (AcceptKeyword("SEPARATOR")) {
                    out.push_back(node);  // flags 0, id 0, no text: what loaders read as a separator
                    continue;
                }
                node.text = Text("the menu item's text (or SEPARATOR)");
                Expect(",", "after the menu item's text");
                node.id = Word("the menu item's command id");
                node.flags = MenuOptions();
            } else if (IsKeyword(keyword, "POPUP")) {
                node.popup = true;
                node.text = Text("the pop-up's text");
                node.flags = MenuOptions();
                MenuItems(node.children, depth + 1, "the pop-up");
                if (node.children.empty()) throw CompileError(keyword.where, "the pop-up has no items");
            } else {
                Fail(keyword, "MENUITEM, POPUP or END in " + what);
            }
            out.push_back(std::move(node));
        }
        End(what + "'s items");
    }

    static void WriteMenuItems(ByteWriter& w, const std::vector<MenuNode>& items) {
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuNode& node = items[i];
            uint16_t flags = node.flags;
            if (node.popup) flags |= MF_POPUP;
            if (i + 1 == items.size()) flags |= MF_END;
            w.Word(flags);
            if (!node.popup) w.Word(node.id);
            w.Text(node.text);
            if (node.popup) WriteMenuItems(w, node.children);
        }
    }

    void StringTable() {
        SkipMemoryOptions();
        while (SkipInformationStatement()) {
        }
        Begin("the string table");
        while (!AtEnd()) {
            const Location where = tokens_.Peek().where;
            const uint16_t id = static_cast<uint16_t>(Number("a string id", 0, 65535));
            Accept(",");
            std::u16string text = Text("the string's text");
            if (text.size() > 0xFFFF) throw CompileError(where, "a string holds at most 65535 UTF-16 units");
            const auto existing = strings_.find(id);
            if (existing != strings_.end())
                throw CompileError(where, "string " + std::to_string(id) + " is already defined at " +
                                              Where(existing->second.where));
            strings_[id] = StringEntry{std::move(text), where};
        }
        End("the string table");
    }

    // Strings are stored 16 to a block: block n + 1 holds the strings n * 16 to n * 16 + 15,
    // each a length and that many UTF-16 units, an absent string a length 0.
    void StringBlocks() {
        std::map<uint16_t, std::array<const StringEntry*, 16>> blocks;
        for (const auto& [id, entry] : strings_) {
            blocks[static_cast<uint16_t>(id / 16 + 1)][id % 16] = &entry;  // new blocks start all null
        }
        for (const auto& [blockId, block] : blocks) {
            ByteWriter w;
            Location where;
            for (const StringEntry* entry : block) {
                if (!entry) {
                    w.Word(0);
                    continue;
                }
                if (where.line == 0) where = entry->where;
                w.Word(static_cast<uint32_t>(entry->text.size()));
                w.Units(entry->text);
            }
            Add(RT_STRING, blockId, w.Take(), where);
        }
    }

    void Accelerators(uint16_t id, const Location& where) {
        SkipMemoryOptions();
        while (SkipInformationStatement()) {
        }
        Begin("the accelerator table");
        struct Entry {
            uint16_t flags, key, command;
        };
        std::vector<Entry> entries;
        while (!AtEnd()) {
            const Token event = tokens_.Peek();
            bool fromString = false, caret = false;
            uint32_t key = 0;
            if (event.kind == TokenKind::String) {
                tokens_.Next();
                fromString = true;
                const std::u16string& units = event.units;
                if (units.size() == 2 && units[0] == u'^') {
                    const char16_t letter = units[1];
                    if (!((letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z')))
                        throw CompileError(event.where, "expected a letter after '^' in the accelerator's key");
                    caret = true;
                    key = (letter & ~0x20) - u'@';
                } else if (units.size() == 1) {
                    key = units[0];
                } else {
                    Fail(event, "one character, or '^' and a letter, as the accelerator's key");
                }
            } else {
                key = Word("the accelerator's key (a character in double quotes, or a number)");
            }
            Expect(",", "after the accelerator's key");
            const uint16_t command = Word("the accelerator's command id");
            uint16_t flags = 0;
            bool ascii = false;
            for (;;) {
                const bool comma = Accept(",");
                const Token& t = tokens_.Peek();
                if (IsKeyword(t, "VIRTKEY")) flags |= FVIRTKEY;
                else if (IsKeyword(t, "ASCII")) ascii = true;
                else if (IsKeyword(t, "NOINVERT")) flags |= FNOINVERT;
                else if (IsKeyword(t, "SHIFT")) flags |= FSHIFT;
                else if (IsKeyword(t, "CONTROL")) flags |= FCONTROL;
                else if (IsKeyword(t, "ALT")) flags |= FALT;
                else {
                    if (comma) Fail(t, "an accelerator option (VIRTKEY, ASCII, NOINVERT, ALT, SHIFT, CONTROL)");
                    break;
                }
                tokens_.Next();
            }
            if (ascii && (flags & FVIRTKEY)) throw CompileError(event.where, "an accelerator is either ASCII or VIRTKEY, not both");
            if (caret && (flags & FVIRTKEY))
                throw CompileError(event.where, "a '^' control character cannot be a VIRTKEY accelerator");
            if (fromString && (flags & FVIRTKEY) && key >= 'a' && key <= 'z')
                throw CompileError(event.where, "a VIRTKEY accelerator's letter must be upper case");
            if (!(flags & FVIRTKEY) && (flags & (FSHIFT | FCONTROL)))
                throw CompileError(event.where, "SHIFT and CONTROL apply only to VIRTKEY accelerators");
            entries.push_back(Entry{flags, static_cast<uint16_t>(key), command});
        }
        End("the accelerator table");
        if (entries.empty()) throw CompileError(where, "the accelerator table has no entries");
        ByteWriter w;
        for (size_t i = 0; i < entries.size(); ++i) {
            w.Word(entries[i].flags | (i + 1 == entries.size() ? AcceleratorLast : 0));
            w.Word(entries[i].key);
            w.Word(entries[i].command);
            w.Word(0);
        }
        Add(RT_ACCELERATOR, id, w.Take(), where);
    }

    void Bitmap(uint16_t id, const Location& where) {
        SkipMemoryOptions();
        const Token name = FileName("bitmap");
        std::string problem;
        std::vector<uint8_t> data = BitmapResource(ReadFile(name), &problem);
        if (data.empty()) throw CompileError(name.where, "'" + name.bytes + "': " + problem);
        Add(RT_BITMAP, id, std::move(data), where);
    }

    void Icon(uint16_t id, const Location& where) {
        SkipMemoryOptions();
        const Token name = FileName("icon");
        std::string problem;
        std::vector<IconImage> images = IconImages(ReadFile(name), &problem);
        if (images.empty()) throw CompileError(name.where, "'" + name.bytes + "': " + problem);
        std::vector<uint16_t> ids;
        for (size_t i = 0; i < images.size(); ++i) {
            if (nextIconImage_ == 0) throw CompileError(where, "more than 65535 icon images");
            ids.push_back(nextIconImage_++);
        }
        // The group records each image's size, so it is made before the images move out.
        std::vector<uint8_t> group = IconGroup(images, ids);
        for (size_t i = 0; i < images.size(); ++i) Add(RT_ICON, ids[i], std::move(images[i].data), where);
        Add(RT_GROUP_ICON, id, std::move(group), where);
    }

    void Data(uint16_t type, uint16_t id, const Location& where) {
        SkipMemoryOptions();
        while (SkipInformationStatement()) {
        }
        if (tokens_.Peek().kind == TokenKind::String) {
            const Token name = tokens_.Next();
            Add(type, id, ReadFile(name), where);
            return;
        }
        Begin("the data (or a file name in double quotes)");
        ByteWriter w;
        while (!AtEnd()) {
            const Token& item = tokens_.Peek();
            if (item.kind == TokenKind::String) {
                const Token text = tokens_.Next();
                if (text.wide) w.Units(text.units);
                else w.Bytes(text.bytes);
            } else {
                const Location at = item.where;
                const Value value = ParseExpression(tokens_, "a data value (a number or a string)");
                if (value.isLong) {
                    if (value.value < INT32_MIN || value.value > static_cast<int64_t>(UINT32_MAX))
                        throw CompileError(at, std::to_string(value.value) + " does not fit in a DWORD");
                    w.Dword(static_cast<uint32_t>(value.value));
                } else {
                    if (value.value < -32768 || value.value > 65535)
                        throw CompileError(at, std::to_string(value.value) +
                                                   " does not fit in a WORD (write it with the L suffix to store a DWORD)");
                    w.Word(static_cast<uint16_t>(value.value));
                }
            }
            if (!Accept(",") && !AtEnd()) Fail(tokens_.Peek(), "',' or END after a data value");
        }
        End("the data");
        Add(type, id, w.Take(), where);
    }

    TokenStream tokens_;
    std::vector<Resource> resources_;
    std::map<uint16_t, StringEntry> strings_;
    uint16_t nextIconImage_ = 1;
};

}  // namespace

std::string TypeName(uint16_t type) {
    switch (type) {
    case RT_BITMAP: return "BITMAP";
    case RT_ICON: return "ICON image";
    case RT_MENU: return "MENU";
    case RT_DIALOG: return "DIALOG";
    case RT_STRING: return "STRINGTABLE block";
    case RT_ACCELERATOR: return "ACCELERATORS";
    case RT_RCDATA: return "RCDATA";
    case RT_GROUP_ICON: return "ICON";
    default: return "resource of type " + std::to_string(type);
    }
}

Compilation CompileScript(const std::string& scriptPath, const std::vector<std::string>& includeDirs) {
    Compiler compiler(scriptPath, includeDirs);
    return compiler.Run();
}

}  // namespace rc
