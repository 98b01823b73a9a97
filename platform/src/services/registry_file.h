// The settings file on disk.
//
// Every save replaces the file whole: the new text goes to "registry.new" beside it, is
// flushed with fsync, renamed over the old file, and the folder is flushed too, so that a
// crash at any moment leaves either the old file or the new one. Writers of different
// processes take turns through an exclusive flock on "registry.lock" beside it, and each
// re-reads the file under that lock before applying its own change, so nobody's change is
// lost and no mixed file can arise. A file that cannot be read is never written over: it is
// renamed aside first.
#pragma once

#include "services/registry_format.h"

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>

namespace device::services {

// Where HKEY_CURRENT_USER lives: $TAMBERLUNE_REGISTRY when set (a full path), else
// $XDG_CONFIG_HOME/tamberlune/registry, else ~/.config/tamberlune/registry. Empty when
// there is no home folder to put it in.
std::string SettingsFilePath();

// What a file looked like when it was last read or written, to notice other writers.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};
FileIdentity IdentityOf(const std::string& path);

// Holds the exclusive lock beside a settings file for as long as it lives.
class SettingsLock {
public:
    explicit SettingsLock(const std::string& settingsPath);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

enum class LoadStatus { Missing, Loaded, Broken, Unreadable };
struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    RegStore store;
    FileIdentity identity;
    std::string problem;  // Broken or Unreadable: what is wrong, for the one-line report
};
LoadResult LoadSettingsFile(const std::string& path);

// Renames an unreadable file to "<path>.broken-YYYYMMDD-HHMMSS" (with "-2", "-3", ... when
// that name is taken). The new name, or empty with errno set.
std::string SetSettingsFileAside(const std::string& path);

// Writes `text` as the new file. False with errno set; the old file is then untouched.
bool SaveSettingsFile(const std::string& path, const std::string& text, FileIdentity* written);

// Creates the folders leading to the file (mode 0700 for those it makes).
bool MakeParentFolders(const std::string& path);

// Fault injection for tests: the hook is asked before each step of a save and makes the step
// fail (with EIO) when it returns true. Write is asked before each chunk of the text.
enum class SaveStep { OpenTemporary, Write, Sync, Rename, SyncFolder };
using SaveFaultHook = std::function<bool(SaveStep step)>;
void SetSaveFaultHookForTesting(SaveFaultHook hook);

// The size of the chunks a save writes, so tests can stop a save half-way.
constexpr size_t SaveChunkBytes = 1u << 20;

}  // namespace device::services
