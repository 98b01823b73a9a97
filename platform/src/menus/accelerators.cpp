// Accelerator tables: keys that the message loop turns into WM_COMMAND before dispatch.
//
// A virtual-key entry matches WM_KEYDOWN (or WM_SYSKEYDOWN) of its key with exactly its
// Shift, Ctrl and Alt; a character entry matches WM_CHAR (WM_SYSCHAR with Alt) of its code.
#include "device/menus.h"
#include "device/resources.h"
#include "device/user.h"
#include "internal/templates.h"

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct Tables {
    std::unordered_map<uintptr_t, std::vector<ACCEL>> tables;
    uintptr_t next = 0x4AC00010;
};

Tables& AllTables() {
    static Tables t;
    return t;
}

const std::vector<ACCEL>* TableOf(HACCEL table) {
    auto& all = AllTables().tables;
    auto it = all.find(reinterpret_cast<uintptr_t>(table));
    return it == all.end() ? nullptr : &it->second;
}

bool Held(int key) { return GetKeyState(key) < 0; }

}  // namespace

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    HRSRC found = FindResourceW(instance, name, RT_ACCELERATOR);
    if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HGLOBAL data = LoadResource(instance, found);
    std::vector<ACCEL> entries;
    std::string error;
    if (!data || !device::ParseAcceleratorTable(LockResource(data), SizeofResource(instance, found), &entries, &error)) {
        std::fprintf(stderr, "device: an accelerator table cannot be used: %s\n", error.c_str());
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    Tables& t = AllTables();
    const uintptr_t handle = t.next;
    t.next += 4;
    t.tables.emplace(handle, std::move(entries));
    return reinterpret_cast<HACCEL>(handle);
}

int TranslateAcceleratorW(HWND window, HACCEL table, MSG* message) {
    const std::vector<ACCEL>* entries = TableOf(table);
    if (!entries || !message || !IsWindow(window)) return 0;
    const UINT m = message->message;
    const bool key = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    const bool character = m == WM_CHAR || m == WM_SYSCHAR;
    if (!key && !character) return 0;
    const bool shift = Held(VK_SHIFT), ctrl = Held(VK_CONTROL);
    const bool alt = m == WM_SYSKEYDOWN || m == WM_SYSCHAR || Held(VK_MENU);
    for (const ACCEL& a : *entries) {
        const bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
        if (virtualKey != key) continue;
        if (a.key != static_cast<WORD>(message->wParam)) continue;
        if (((a.fVirt & FALT) != 0) != alt) continue;
        if (virtualKey && (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != ctrl)) continue;
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return AllTables().tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}
