// The whole program driven through its dialogs: finding them, tapping in their client
// areas, reading their controls, and words of the real book to search for.
#pragma once

#include "app_fixture.h"
#include "book/lesson_resource.h"
#include "book/record_walk.h"
#include "resources/resource_ids.h"
#include "services/registry_store.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

class FlowTest : public AppTest {
protected:
    // The settings store is loaded once per process: each test starts from its own file.
    void SetUp() override {
        AppTest::SetUp();
        device::services::ResetSettingsStoreForTesting();
    }

    // Starts a dialog from the main window's command: returns once its loop waits for input.
    void Open(int command) { Command(command); }

    HWND Active() {
        HWND window = nullptr;
        session->Run([&] { window = GetActiveWindow(); });
        return window;
    }
    HWND Find(const char16_t* title) {
        HWND window = nullptr;
        session->Run([&] { window = FindWindowW(nullptr, title); });
        return window;
    }
    bool Exists(HWND window) {
        BOOL alive = FALSE;
        session->Run([&] { alive = IsWindow(window); });
        return alive != FALSE;
    }
    POINT Origin(HWND window) {
        POINT origin{0, 0};
        session->Run([&] { ClientToScreen(window, &origin); });
        return origin;
    }
    RECT Client(HWND window) {
        RECT rect{};
        session->Run([&] { GetClientRect(window, &rect); });
        return rect;
    }
    RECT WindowRect(HWND window) {
        RECT rect{};
        session->Run([&] { GetWindowRect(window, &rect); });
        return rect;
    }
    // A control's rectangle in its dialog's client coordinates.
    RECT ItemRect(HWND dialog, int id) {
        RECT rect{};
        session->Run([&] {
            GetWindowRect(GetDlgItem(dialog, id), &rect);
            POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
            ScreenToClient(dialog, &corners[0]);
            ScreenToClient(dialog, &corners[1]);
            rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        });
        return rect;
    }
    void TapClient(HWND window, int x, int y) {
        const POINT origin = Origin(window);
        session->Tap(origin.x + x, origin.y + y);
    }
    std::u16string ItemText(HWND dialog, int id) {
        WCHAR text[256] = {};
        session->Run([&] { GetDlgItemTextW(dialog, id, text, 256); });
        return std::u16string(text);
    }
    LRESULT Send(HWND dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        LRESULT result = 0;
        session->Run([&] { result = SendDlgItemMessageW(dialog, id, message, wParam, lParam); });
        return result;
    }
    // The first point of a window (screen coordinates, scanned along its caption row) whose
    // hit test gives code.
    bool FindHit(HWND window, int code, POINT* found) {
        const RECT frame = WindowRect(window);
        bool hit = false;
        session->Run([&] {
            for (int y = frame.top; y < frame.top + 30 && !hit; ++y)
                for (int x = frame.right - 1; x >= frame.left && !hit; --x)
                    if (SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == code) {
                        *found = POINT{x, y};
                        hit = true;
                    }
        });
        return hit;
    }

    // Taps the task bar's "ok" (shown for a dialog sized to the screen): the framed button left
    // of the close box at the bar's right end. False when the bar shows no such button.
    bool TapTaskBarOk() {
        RECT bar{};
        COLORREF ink = 0;
        session->Run([&] {
            GetWindowRect(FindWindowW(u"HHTaskBar", u""), &bar);
            ink = GetSysColor(COLOR_CAPTIONTEXT);
        });
        if (bar.bottom - bar.top < 10) return false;
        // Columns drawn top to bottom in the frame colour are the buttons' sides.
        std::vector<int> sides;
        for (int x = bar.right - 1; x >= bar.left; --x) {
            bool side = true;
            for (int y = bar.top + 5; y < bar.bottom - 5 && side; ++y) side = session->Pixel(x, y) == ink;
            if (side && (sides.empty() || sides.back() != x + 1)) sides.push_back(x);
        }
        if (sides.size() < 4) return false;
        session->Tap((sides[2] + sides[3]) / 2, (bar.top + bar.bottom) / 2);
        return true;
    }

    // The state of a menu item of the bar's File (40001) or Go (40002) pop-up.
    UINT MenuState(UINT barButton, UINT command) {
        UINT state = 0xFFFFFFFF;
        session->Run([&] {
            HMENU menu = g_app.menuBarOnBottom
                             ? reinterpret_cast<HMENU>(SendMessageW(g_app.menuBar, SHCMBM_GETSUBMENU, 0, barButton))
                             : CommandBar_GetMenu(g_app.menuBar, 0);
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_STATE;
            if (menu && GetMenuItemInfoW(menu, command, FALSE, &info)) state = info.fState;
        });
        return state;
    }

    std::string Shot(const std::string& name) { return std::string(SCREENSHOT_DIR) + "/" + name + ".png"; }

    // Counts of pixels of one colour in a rectangle of the screen (logical pixels).
    int CountPixels(const RECT& area, COLORREF colour) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (session->Pixel(x, y) == colour) ++n;
        return n;
    }
    int CountDark(const RECT& area) {
        int n = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const COLORREF c = session->Pixel(x, y);
                if (c != NoPixelColour() && GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128) ++n;
            }
        return n;
    }
    static COLORREF NoPixelColour() { return device::NoPixel; }
};

// Words of the real book, in stored (visual) order, and where they occur.
struct BookWord {
    std::string bytes;  // letter code as stored: the last letter read comes first
    int lesson = 0;     // the first lesson that holds it
    int occurrences = 0;  // in the whole book, as the matcher would find them
};

// Every letter-code byte string of the book, scanned once.
class Book {
public:
    static const Book& Get() {
        static Book book;
        return book;
    }
    // The records' texts of each lesson, 1..33.
    const std::vector<std::string>& Records(int lesson) const { return records_.at(lesson); }

    int Occurrences(const std::string& bytes) const {
        int n = 0;
        for (const auto& [lesson, texts] : records_)
            for (const std::string& text : texts)
                for (size_t at = text.find(bytes); at != std::string::npos; at = text.find(bytes, at + 1)) ++n;
        return n;
    }
    int FirstLesson(const std::string& bytes, int from = 1) const {
        for (int k = 0; k < 33; ++k) {
            const int lesson = (from - 1 + k) % 33 + 1;
            for (const std::string& text : records_.at(lesson))
                if (text.find(bytes) != std::string::npos) return lesson;
        }
        return 0;
    }
    // A word of at least minLetters letters that matches a given count of times in the book and
    // lies in the given lesson (0: any), in a record from index firstRecord on.
    BookWord Word(int minLetters, int occurrences, int lesson = 0, size_t firstRecord = 0) const {
        for (const auto& [number, texts] : records_) {
            if (lesson && number != lesson) continue;
            for (size_t r = firstRecord; r < texts.size(); ++r)
                for (const std::string& word : Split(texts[r])) {
                    if (static_cast<int>(word.size()) < minLetters) continue;
                    if (Occurrences(word) != occurrences) continue;
                    return BookWord{word, FirstLesson(word), occurrences};
                }
        }
        return BookWord{};
    }

    // Letter code in stored order to UTF-8 Hebrew in reading order.
    static std::string ReadingUtf8(const std::string& stored) {
        std::string out;
        for (auto it = stored.rbegin(); it != stored.rend(); ++it) {
            const unsigned c = static_cast<unsigned char>(*it);
            if (c >= 0x61 && c <= 0x7B) {
                const unsigned u = 0x05D0 + (c - 0x61);
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(c);
            }
        }
        return out;
    }
    // Letter code in stored order as the pattern box shows it under a display base.
    static std::u16string Shown(const std::string& stored, int base) {
        std::u16string out;
        for (char b : stored) {
            const unsigned c = static_cast<unsigned char>(b);
            out += c >= 0x61 && c <= 0x7B ? static_cast<char16_t>(base + c - 0x61) : static_cast<char16_t>(c);
        }
        return out;
    }

private:
    Book() {
        for (int lesson = 1; lesson <= 33; ++lesson) {
            BYTE* text = LoadLessonText(lesson, nullptr);
            std::vector<std::string>& texts = records_[lesson];
            if (!text) continue;
            for (const BYTE* record = text; *record; record = NextRecord(record))
                texts.emplace_back(reinterpret_cast<const char*>(record + 2));
            std::free(text);
        }
    }
    static std::vector<std::string> Split(const std::string& text) {
        std::vector<std::string> words;
        std::string word;
        for (char b : text) {
            const unsigned c = static_cast<unsigned char>(b);
            if (c >= 0x61 && c <= 0x7B) {
                word += b;
            } else {
                if (!word.empty()) words.push_back(word);
                word.clear();
            }
        }
        if (!word.empty()) words.push_back(word);
        return words;
    }
    std::map<int, std::vector<std::string>> records_;
};
