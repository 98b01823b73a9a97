// The module's resource lookup, strings and file name.
#include "device/resources.h"
#include "internal/module.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unistd.h>

namespace device {

namespace {

HINSTANCE__ g_instance;
std::atomic<const ResourceTable*> g_override{nullptr};

constexpr uint16_t StringType = 6;

uint16_t ReadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A resource name or type as a number: MAKEINTRESOURCEW(n) or the string "#n".
bool ResourceNumber(LPCWSTR name, uint16_t* number) {
    if (!name) return false;
    if (IS_INTRESOURCE(name)) {
        *number = LOWORD(reinterpret_cast<ULONG_PTR>(name));
        return *number != 0;
    }
    if (name[0] != u'#' || name[1] == 0) return false;
    uint32_t value = 0;
    for (const WCHAR* c = name + 1; *c; ++c) {
        if (*c < u'0' || *c > u'9') return false;
        value = value * 10 + (*c - u'0');
        if (value > 0xFFFF) return false;
    }
    *number = static_cast<uint16_t>(value);
    return value != 0;
}

const ResourceEntry* EntryFromHandle(HRSRC resource) {
    const ResourceTable& table = ModuleResources();
    const auto* entry = reinterpret_cast<const ResourceEntry*>(resource);
    for (uint32_t i = 0; i < table.count; ++i)
        if (&table.entries[i] == entry) return entry;
    return nullptr;
}

std::string ExecutablePath() {
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::string();
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// File names are bytes; what is not UTF-8 shows as U+FFFD rather than being lost silently.
std::u16string Utf16FromFileName(const std::string& bytes) {
    std::u16string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : -1;
        char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
        bool valid = extra >= 0 && i + extra < bytes.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (next & 0x3F);
        }
        static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (valid && (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

char16_t LowerAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameNameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

}  // namespace

HINSTANCE ModuleInstance() { return &g_instance; }

bool IsModuleHandle(HMODULE module) { return module == nullptr || module == &g_instance; }

const ResourceTable& ModuleResources() {
    const ResourceTable* table = g_override.load();
    return table ? *table : kModuleResources;
}

void OverrideModuleResources(const ResourceTable* table) { g_override.store(table); }

const ResourceEntry* FindModuleResource(uint16_t type, uint16_t id) {
    const ResourceTable& table = ModuleResources();
    for (uint32_t i = 0; i < table.count; ++i) {
        const ResourceEntry& entry = table.entries[i];
        if (entry.type == type && entry.id == id) return &entry;
    }
    return nullptr;
}

size_t ResourceBytesFrom(const void* data) {
    const ResourceTable& table = ModuleResources();
    const auto address = reinterpret_cast<uintptr_t>(data);
    for (uint32_t i = 0; i < table.count; ++i) {
        const ResourceEntry& entry = table.entries[i];
        const auto start = reinterpret_cast<uintptr_t>(entry.data);
        if (address >= start && address < start + entry.size) return start + entry.size - address;
    }
    return 0;
}

bool FindModuleString(UINT id, const WCHAR** text, size_t* length) {
    if (id > 0xFFFF) return false;
    const ResourceEntry* block = FindModuleResource(StringType, static_cast<uint16_t>(id / 16 + 1));
    if (!block) return false;
    size_t offset = 0;
    for (UINT index = 0;; ++index) {
        if (offset > block->size || block->size - offset < 2) return false;
        const size_t units = ReadWord(block->data + offset);
        if (units * 2 > block->size - offset - 2) return false;  // a damaged block claims more than it holds
        if (index == id % 16) {
            const uint8_t* start = block->data + offset + 2;
            if (units == 0 || reinterpret_cast<uintptr_t>(start) % alignof(WCHAR)) return false;
            *text = reinterpret_cast<const WCHAR*>(start);
            *length = units;
            return true;
        }
        offset += 2 + units * 2;
    }
}

}  // namespace device

using device::EntryFromHandle;
using device::IsModuleHandle;

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!IsModuleHandle(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    uint16_t id = 0, typeId = 0;
    if (!device::ResourceNumber(type, &typeId)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    if (!device::ResourceNumber(name, &id)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (const device::ResourceEntry* entry = device::FindModuleResource(typeId, id))
        return reinterpret_cast<HRSRC>(const_cast<device::ResourceEntry*>(entry));
    const device::ResourceTable& table = device::ModuleResources();
    bool typeExists = false;
    for (uint32_t i = 0; i < table.count; ++i) typeExists = typeExists || table.entries[i].type == typeId;
    SetLastError(typeExists ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const device::ResourceEntry* entry = IsModuleHandle(module) ? EntryFromHandle(resource) : nullptr;
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return entry->size;
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const device::ResourceEntry* entry = IsModuleHandle(module) ? EntryFromHandle(resource) : nullptr;
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<uint8_t*>(entry->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (!IsModuleHandle(instance)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const WCHAR* text = nullptr;
    size_t length = 0;
    if (!device::FindModuleString(id, &text, &length)) {
        if (bufferMax > 0) buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (bufferMax == 0) {
        std::memcpy(buffer, &text, sizeof text);  // the caller passed the address of a pointer
        return static_cast<int>(length);
    }
    const size_t copied = std::min(length, static_cast<size_t>(bufferMax) - 1);
    std::memcpy(buffer, text, copied * sizeof(WCHAR));
    buffer[copied] = 0;
    return static_cast<int>(copied);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName) return device::ModuleInstance();
    // The program's own file name, with or without the ".exe" a handheld program would use.
    std::u16string name(moduleName);
    std::u16string own = device::Utf16FromFileName(device::ExecutablePath());
    const size_t slash = own.find_last_of(u'/');
    if (slash != std::u16string::npos) own.erase(0, slash + 1);
    if (device::SameNameIgnoringCase(name, own) || device::SameNameIgnoringCase(name, own + u".exe")) return device::ModuleInstance();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (!IsModuleHandle(module)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::u16string path = device::Utf16FromFileName(device::ExecutablePath());
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(fileName, path.data(), path.size() * sizeof(WCHAR));
        fileName[path.size()] = 0;
        return static_cast<DWORD>(path.size());
    }
    // Truncated, and terminated, as current systems do.
    std::memcpy(fileName, path.data(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
