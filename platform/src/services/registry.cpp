// The registry functions over the settings store.
//
// The store is loaded from the settings file when the first key is opened. Each change
// (a value set or deleted, a key created) is written to the file before the call returns:
// the program writes its handful of settings once, at exit, and an immediate save means
// nothing is lost if it is then killed. A change that cannot be saved is refused with
// ERROR_CANTWRITE and leaves the store as it was, so what the program reads back is always
// what the file holds.
#include "device/registry.h"

#include "services/registry_file.h"
#include "services/registry_format.h"
#include "services/registry_store.h"
#include "services/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace device::services {
namespace {

struct OpenKey {
    std::u16string path;  // as spelled by the caller, joined to its parent's
    REGSAM access = 0;
};

struct Registry {
    std::recursive_mutex lock;
    bool loaded = false;
    std::string path;         // empty: nowhere to keep the settings, changes are refused
    bool writable = true;     // false: an unreadable file is in the way and could not be set aside
    RegStore store;
    FileIdentity identity;    // of the file as last read or written
    std::unordered_map<uintptr_t, OpenKey> keys;
    uintptr_t nextHandle = 0x52470010;
    bool reportedSaveFailure = false;
};

Registry& R() {
    static Registry registry;
    return registry;
}

void ReportBroken(const std::string& path, const std::string& problem, const std::string& asideName) {
    if (!asideName.empty()) {
        std::fprintf(stderr,
                     "tamberlune: the settings file %s could not be read (%s); it was kept as %s and the "
                     "settings start from their defaults\n",
                     path.c_str(), problem.c_str(), asideName.c_str());
    } else {
        std::fprintf(stderr,
                     "tamberlune: the settings file %s could not be read (%s) nor renamed aside (%s); the "
                     "settings start from their defaults and will not be saved\n",
                     path.c_str(), problem.c_str(), std::strerror(errno));
    }
}

// A file that cannot be read is renamed aside and reported; the store stays as it was.
// False when it had to stay in place, which forbids writing over it.
bool SetAside(Registry& r, const LoadResult& result) {
    const std::string aside = SetSettingsFileAside(r.path);
    ReportBroken(r.path, result.problem, aside);
    return !aside.empty();
}

void EnsureLoaded(Registry& r) {
    if (r.loaded) return;
    r.loaded = true;
    r.path = SettingsFilePath();
    if (r.path.empty()) {
        std::fprintf(stderr, "tamberlune: no home folder to keep the settings in; they will not be saved\n");
        return;
    }
    LoadResult result = LoadSettingsFile(r.path);
    if (result.status == LoadStatus::Loaded) {
        r.store = std::move(result.store);
        r.identity = result.identity;
        return;
    }
    if (result.status == LoadStatus::Missing) return;
    // Decide under the writers' lock, so that a file another copy has just replaced is not
    // renamed aside by mistake.
    if (!MakeParentFolders(r.path)) {
        r.writable = SetAside(r, result);
        return;
    }
    SettingsLock guard(r.path);
    result = LoadSettingsFile(r.path);
    if (result.status == LoadStatus::Loaded) {
        r.store = std::move(result.store);
        r.identity = result.identity;
    } else if (result.status != LoadStatus::Missing) {
        r.writable = SetAside(r, result);
    }
}

void ReportSaveFailure(Registry& r, const char* reason) {
    if (r.reportedSaveFailure) return;
    r.reportedSaveFailure = true;
    std::fprintf(stderr, "tamberlune: could not save the settings to %s: %s\n",
                 r.path.empty() ? "(no settings file)" : r.path.c_str(), reason);
}

// Applies `change` to the file's current contents and saves the result.
template <typename Change>
LONG Commit(Registry& r, Change change) {
    if (r.path.empty()) return ERROR_CANTWRITE;
    if (!r.writable) {
        ReportSaveFailure(r, "an unreadable settings file is in the way");
        return ERROR_CANTWRITE;
    }
    if (!MakeParentFolders(r.path)) {
        ReportSaveFailure(r, std::strerror(errno));
        return ERROR_CANTWRITE;
    }
    SettingsLock guard(r.path);
    if (!guard.Held()) {
        ReportSaveFailure(r, std::strerror(guard.Error()));
        return ERROR_CANTWRITE;
    }
    // Another copy may have saved since we last looked: start from what it wrote.
    if (IdentityOf(r.path) != r.identity) {
        LoadResult fresh = LoadSettingsFile(r.path);
        if (fresh.status == LoadStatus::Loaded) {
            r.store = std::move(fresh.store);
            r.identity = fresh.identity;
        } else if (fresh.status == LoadStatus::Missing) {
            r.store = RegStore();  // removed by hand to reset the settings
            r.identity = FileIdentity();
        } else if (!SetAside(r, fresh)) {
            r.writable = false;
            return ERROR_CANTWRITE;
        }
    }
    RegStore next = r.store;
    change(next);
    const std::string text = SerializeSettings(next);
    if (text.size() > MaxFileBytes) return ERROR_CANTWRITE;
    FileIdentity written;
    if (!SaveSettingsFile(r.path, text, &written)) {
        ReportSaveFailure(r, std::strerror(errno));
        return ERROR_CANTWRITE;
    }
    r.store = std::move(next);
    r.identity = written;
    return ERROR_SUCCESS;
}

bool IsRoot(HKEY key) { return key == HKEY_CURRENT_USER; }

// The path and rights of an open key, or of the root.
const OpenKey* Lookup(Registry& r, HKEY key, OpenKey* rootScratch) {
    if (IsRoot(key)) {
        *rootScratch = OpenKey{u"", KEY_ALL_ACCESS};
        return rootScratch;
    }
    auto it = r.keys.find(reinterpret_cast<uintptr_t>(key));
    return it == r.keys.end() ? nullptr : &it->second;
}

// The open key behind `key` when it was opened with `needed` access; the API's answer otherwise.
LONG LookupFor(Registry& r, HKEY key, REGSAM needed, OpenKey* rootScratch, const OpenKey** open) {
    *open = Lookup(r, key, rootScratch);
    if (!*open) return ERROR_INVALID_HANDLE;
    return ((*open)->access & needed) == needed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Joins a subkey to its parent's path, checking the name; false when it is malformed.
bool JoinPath(const std::u16string& parent, LPCWSTR subKey, std::u16string* path) {
    if (!subKey || !*subKey) {
        *path = parent;
        return true;
    }
    const size_t length = BoundedLength(subKey, MaxKeyPathUnits + 1);
    if (length > MaxKeyPathUnits) return false;
    std::u16string joined = parent.empty() ? std::u16string(subKey, length) : parent + u'\\' + std::u16string(subKey, length);
    std::vector<std::u16string> components;
    if (!SplitKeyPath(joined, &components)) return false;
    *path = std::move(joined);
    return true;
}

bool ValueName(LPCWSTR name, std::u16string* out) {
    if (!name) {
        out->clear();
        return true;
    }
    const size_t length = BoundedLength(name, MaxValueNameUnits + 1);
    if (length > MaxValueNameUnits) return false;
    out->assign(name, length);
    return true;
}

HKEY NewHandle(Registry& r, const std::u16string& path, REGSAM access) {
    const uintptr_t handle = r.nextHandle;
    r.nextHandle += 4;
    r.keys[handle] = OpenKey{path, access};
    return reinterpret_cast<HKEY>(handle);
}

bool IsPredefined(HKEY key) {
    const auto value = reinterpret_cast<uintptr_t>(key);
    return value >= 0x80000000u && value <= 0x800000FFu;
}

}  // namespace

void ResetSettingsStoreForTesting() {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    r.loaded = false;
    r.path.clear();
    r.writable = true;
    r.store = RegStore();
    r.identity = FileIdentity();
    r.keys.clear();
    r.reportedSaveFailure = false;
}

std::string SettingsStorePath() {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    return r.path;
}

}  // namespace device::services

using namespace device::services;

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    OpenKey root;
    const OpenKey* parent = Lookup(r, key, &root);
    if (!parent) return IsPredefined(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
    std::u16string path;
    if (!JoinPath(parent->path, subKey, &path)) return ERROR_INVALID_PARAMETER;
    EnsureLoaded(r);
    if (!r.store.KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(r, path, desired);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR /*keyClass*/, DWORD /*options*/,
                     REGSAM desired, LPSECURITY_ATTRIBUTES /*security*/, PHKEY result, LPDWORD disposition) {
    if (!result || reserved != 0) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    OpenKey root;
    const OpenKey* parent = Lookup(r, key, &root);
    if (!parent) return IsPredefined(key) ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE;
    std::u16string path;
    if (!JoinPath(parent->path, subKey, &path)) return ERROR_INVALID_PARAMETER;
    EnsureLoaded(r);
    const bool existed = r.store.KeyExists(path);
    if (!existed) {
        const LONG status = Commit(r, [&](RegStore& next) { next.CreateKey(path); });
        if (status != ERROR_SUCCESS) return status;
    }
    if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    *result = NewHandle(r, path, desired);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
    if (reserved || (data && !size)) return ERROR_INVALID_PARAMETER;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    OpenKey root;
    const OpenKey* open = nullptr;
    if (const LONG status = LookupFor(r, key, KEY_QUERY_VALUE, &root, &open); status != ERROR_SUCCESS) return status;
    std::u16string name;
    if (!ValueName(valueName, &name)) return ERROR_FILE_NOT_FOUND;
    EnsureLoaded(r);
    const RegValue* value = r.store.FindValue(open->path, name);
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    const auto needed = static_cast<DWORD>(value->data.size());
    if (!size) return ERROR_SUCCESS;
    if (data && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data && needed) std::memcpy(data, value->data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    if (reserved != 0 || (!data && size)) return ERROR_INVALID_PARAMETER;
    if (size > MaxValueDataBytes) return ERROR_INVALID_PARAMETER;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    OpenKey root;
    const OpenKey* open = nullptr;
    if (const LONG status = LookupFor(r, key, KEY_SET_VALUE, &root, &open); status != ERROR_SUCCESS) return status;
    std::u16string name;
    if (!ValueName(valueName, &name)) return ERROR_INVALID_PARAMETER;
    EnsureLoaded(r);
    const std::u16string path = open->path;
    return Commit(r, [&](RegStore& next) { next.SetValue(path, name, type, data, size); });
}

LONG RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    OpenKey root;
    const OpenKey* open = nullptr;
    if (const LONG status = LookupFor(r, key, KEY_SET_VALUE, &root, &open); status != ERROR_SUCCESS) return status;
    std::u16string name;
    if (!ValueName(valueName, &name)) return ERROR_FILE_NOT_FOUND;
    EnsureLoaded(r);
    const std::u16string path = open->path;
    if (!r.store.FindValue(path, name)) return ERROR_FILE_NOT_FOUND;
    return Commit(r, [&](RegStore& next) { next.DeleteValue(path, name); });
}

LONG RegCloseKey(HKEY key) {
    if (IsPredefined(key)) return ERROR_SUCCESS;
    Registry& r = R();
    std::lock_guard<std::recursive_mutex> hold(r.lock);
    return r.keys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
