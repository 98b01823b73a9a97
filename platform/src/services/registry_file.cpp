#include "services/registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace device::services {
namespace {

SaveFaultHook& FaultHook() {
    static SaveFaultHook hook;
    return hook;
}

bool Faulted(SaveStep step) {
    if (FaultHook() && FaultHook()(step)) {
        errno = EIO;
        return true;
    }
    return false;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size) {
        if (Faulted(SaveStep::Write)) return false;
        const size_t chunk = size < SaveChunkBytes ? size : SaveChunkBytes;
        size_t done = 0;
        while (done < chunk) {
            const ssize_t n = write(fd, data + done, chunk - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        data += chunk;
        size -= chunk;
    }
    return true;
}

bool SyncFolder(const std::string& folder) {
    if (Faulted(SaveStep::SyncFolder)) return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync a folder
    const int saved = errno;
    close(fd);
    errno = saved;
    return ok;
}

}  // namespace

std::string SettingsFilePath() {
    std::string path;
    if (const char* explicitPath = std::getenv("TAMBERLUNE_REGISTRY"); explicitPath && *explicitPath) {
        path = explicitPath;
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        path = std::string(config) + "/tamberlune/registry";
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            const passwd* entry = getpwuid(geteuid());
            home = entry ? entry->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return std::string();
        path = std::string(home) + "/.config/tamberlune/registry";
    }
    // A settings file kept elsewhere through a symbolic link is replaced where it really is.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) path = resolved;
    }
    return path;
}

bool FileIdentity::operator==(const FileIdentity& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec;
}

FileIdentity IdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    return id;
}

SettingsLock::SettingsLock(const std::string& settingsPath) {
    const std::string lockPath = settingsPath + ".lock";
    fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        close(fd_);
        fd_ = -1;
        return;
    }
}

SettingsLock::~SettingsLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

LoadResult LoadSettingsFile(const std::string& path) {
    LoadResult result;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return result;
        result.status = LoadStatus::Unreadable;
        result.problem = std::strerror(errno);
        return result;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.status = LoadStatus::Unreadable;
        result.problem = "it is not a regular file";
        close(fd);
        return result;
    }
    if (static_cast<unsigned long long>(st.st_size) > MaxFileBytes) {
        result.status = LoadStatus::Broken;
        result.problem = "it is larger than the largest settings file read (256 MiB)";
        close(fd);
        return result;
    }
    std::string text;
    text.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == text.size()) text.resize(done + 65536);  // the file grew since fstat
        const ssize_t n = read(fd, &text[done], text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.status = LoadStatus::Unreadable;
            result.problem = std::strerror(errno);
            close(fd);
            return result;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done > MaxFileBytes) break;
    }
    close(fd);
    text.resize(done);
    result.identity.exists = true;
    result.identity.device = st.st_dev;
    result.identity.inode = st.st_ino;
    result.identity.size = st.st_size;
    result.identity.modified = st.st_mtim;
    ParseError error;
    if (!ParseSettings(text, &result.store, &error)) {
        result.status = LoadStatus::Broken;
        result.problem = error.line ? "line " + std::to_string(error.line) + ": " + error.message : error.message;
        return result;
    }
    result.status = LoadStatus::Loaded;
    return result;
}

std::string SetSettingsFileAside(const std::string& path) {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".broken-" + stamp;
    for (int n = 1; n < 1000; ++n) {
        const std::string target = n == 1 ? base : base + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return std::string();
        // No RENAME_NOREPLACE here: a hard link refuses an existing name just as well.
        if (link(path.c_str(), target.c_str()) == 0) {
            unlink(path.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        return std::string();
    }
    errno = EEXIST;
    return std::string();
}

bool MakeParentFolders(const std::string& path) {
    const std::string folder = FolderOf(path);
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        errno = ENOTDIR;
        return false;
    }
    if (folder == "/" || folder == ".") return false;
    if (!MakeParentFolders(folder)) return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

bool SaveSettingsFile(const std::string& path, const std::string& text, FileIdentity* written) {
    const std::string temporary = path + ".new";
    if (Faulted(SaveStep::OpenTemporary)) return false;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    auto abandon = [&]() {
        const int saved = errno;
        close(fd);
        unlink(temporary.c_str());
        errno = saved;
        return false;
    };
    if (!WriteAll(fd, text.data(), text.size())) return abandon();
    if (Faulted(SaveStep::Sync) || fsync(fd) != 0) return abandon();
    struct stat st;
    if (fstat(fd, &st) != 0) return abandon();
    if (close(fd) != 0) {
        const int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    if (Faulted(SaveStep::Rename) || rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    written->exists = true;
    written->device = st.st_dev;
    written->inode = st.st_ino;
    written->size = st.st_size;
    written->modified = st.st_mtim;
    // The new file is in place; a failed folder sync only means the rename may not yet be
    // on the disk, and the old file then stands whole, so the save still counts.
    SyncFolder(FolderOf(path));
    return true;
}

void SetSaveFaultHookForTesting(SaveFaultHook hook) { FaultHook() = std::move(hook); }

}  // namespace device::services
