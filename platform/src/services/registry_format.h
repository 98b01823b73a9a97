// The settings store's contents and their text form.
//
// HKEY_CURRENT_USER is held in memory as keys with typed values and written as one text file
// a person can read and edit (the format is documented in docs/settings-and-single-copy.md):
//
//     [Software\Ostwyn\Tamberlune - 7]
//     "Flags"=dword:d1140040
//     "FontName"="Miriam CLM"
//     "Bookmarks"=hex:05,00,0c,00,00,00
//
// Key paths and value names compare with ASCII case folding only, as the settings the
// program keeps are ASCII-named; a name keeps the spelling it was first given. Parsing is
// all-or-nothing: a file with one bad line is refused whole, with its line number, so the
// caller can keep it aside instead of quietly losing part of it.
#pragma once

#include "device/registry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace device::services {

// Limits of the store; a request beyond them is refused with an error, a file beyond them is
// refused as unreadable.
constexpr size_t MaxKeyNameUnits = 255;      // one component of a key path
constexpr size_t MaxKeyPathUnits = 4096;     // a whole key path
constexpr size_t MaxValueNameUnits = 16383;
constexpr size_t MaxValueDataBytes = 16u << 20;
constexpr size_t MaxFileBytes = 256u << 20;

struct RegValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct RegKey {
    std::u16string path;  // as first spelled, components joined by '\'; empty for the root
    std::vector<RegValue> values;  // in the order they were first set

    // By name, in constant time: a key may hold a great many values.
    const RegValue* Find(const std::u16string& name) const;
    void Set(const std::u16string& name, DWORD type, const uint8_t* data, size_t size);
    bool Add(std::u16string name, DWORD type, const uint8_t* data, size_t size);  // false: it is there
    bool Erase(const std::u16string& name);

private:
    // Open addressing by a hash of the folded name; at most half of the slots are taken.
    struct Slot {
        uint32_t place = 0;  // in `values`, plus one; 0 when empty
        uint32_t hash = 0;
    };
    size_t Where(const std::u16string& name, uint32_t hash) const;  // its slot, or the empty one it would take
    void Grow();
    void Reindex();  // after `values` changed places

    std::vector<Slot> index_;
};

// Orders folded paths so that a key's subkeys follow it directly ('\' sorts first).
struct KeyPathOrder {
    bool operator()(const std::u16string& a, const std::u16string& b) const;
};

class RegStore {
public:
    // `path` need not be folded; an empty path is the root of HKEY_CURRENT_USER.
    bool KeyExists(const std::u16string& path) const;  // listed itself, or above a listed key
    RegKey* FindKey(const std::u16string& path);
    const RegKey* FindKey(const std::u16string& path) const;
    RegKey& CreateKey(const std::u16string& path);  // lists it (an implied key becomes listed)
    const RegValue* FindValue(const std::u16string& path, const std::u16string& name) const;
    void SetValue(const std::u16string& path, const std::u16string& name, DWORD type, const uint8_t* data,
                  size_t size);
    bool DeleteValue(const std::u16string& path, const std::u16string& name);

    const std::map<std::u16string, RegKey, KeyPathOrder>& Keys() const { return keys_; }

private:
    std::map<std::u16string, RegKey, KeyPathOrder> keys_;  // by folded path
};

// Splits a key path into its components; false when one is empty or too long, or the whole
// is too long. An empty path has no components and is valid (the root).
bool SplitKeyPath(const std::u16string& path, std::vector<std::u16string>* components);

struct ParseError {
    size_t line = 0;  // 1-based; 0 when the file as a whole is refused
    std::string message;
};

// False, with the first fault, when the text is not a well-formed settings file.
bool ParseSettings(const std::string& text, RegStore* store, ParseError* error);
std::string SerializeSettings(const RegStore& store);

}  // namespace device::services
