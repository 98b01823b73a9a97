// A program run by the settings-store tests, so that what one process writes is read by
// another and a save can be killed half-way. Arguments are commands, run in order:
//
//   key PATH              the key the next commands use (default: the book's key)
//   dword NAME HEX        set a REG_DWORD
//   sz NAME TEXT          set a REG_SZ (UTF-8 on the command line)
//   big NAME SIZE SEED    set a REG_BINARY of SIZE bytes made from SEED
//   many PREFIX COUNT     set PREFIX0 .. PREFIX<COUNT-1> as REG_DWORD 0 .. COUNT-1, each in
//                         a save of its own
//   get NAME              print "NAME type=T size=N hash=H" or "NAME missing"
//   stall STEP N          at the Nth time the save reaches STEP (open, write, sync, rename,
//                         syncfolder), print "stalled" and wait to be killed
//   alternate NAME SIZE   save SIZE-byte values of all 'A' then all 'B' forever, printing
//                         "saved" after each
//
// Each set prints "set NAME status": the first error of opening the key, setting the value and
// closing the key, which saves it.
#include "device/registry.h"
#include "services/registry_file.h"
#include "services/text.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using device::services::SaveStep;

namespace {

std::u16string Wide(const char* utf8) { return device::services::Utf8ToUtf16(utf8, std::strlen(utf8)); }

uint64_t Fnv(const uint8_t* data, size_t size) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

HKEY Open(const std::u16string& path, LONG* status = nullptr) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG opened =
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (status) *status = opened;
    if (opened != ERROR_SUCCESS && !status) {
        std::printf("cannot open key\n");
        std::exit(3);
    }
    return key;
}

// Prints the first failure of opening, setting and closing (the close saves), or 0.
void Set(const std::u16string& path, const char* name, DWORD type, const void* data, size_t size) {
    LONG status = ERROR_SUCCESS;
    if (HKEY key = Open(path, &status)) {
        status = RegSetValueExW(key, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
        const LONG closed = RegCloseKey(key);
        if (status == ERROR_SUCCESS) status = closed;
    }
    std::printf("set %s %ld\n", name, static_cast<long>(status));
    std::fflush(stdout);
}

SaveStep StepNamed(const std::string& name) {
    if (name == "open") return SaveStep::OpenTemporary;
    if (name == "write") return SaveStep::Write;
    if (name == "sync") return SaveStep::Sync;
    if (name == "rename") return SaveStep::Rename;
    if (name == "syncfolder") return SaveStep::SyncFolder;
    std::fprintf(stderr, "unknown step %s\n", name.c_str());
    std::exit(2);
}

std::vector<uint8_t> Pattern(size_t size, unsigned seed) {
    std::vector<uint8_t> data(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        data[i] = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    std::u16string path = u"Software\\Ostwyn\\Tamberlune - 7";
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        auto arg = [&](int k) -> const char* {
            if (i + k >= argc) {
                std::fprintf(stderr, "%s needs more arguments\n", command.c_str());
                std::exit(2);
            }
            return argv[i + k];
        };
        if (command == "key") {
            path = Wide(arg(1));
            i += 1;
        } else if (command == "dword") {
            const auto value = static_cast<DWORD>(std::strtoul(arg(2), nullptr, 16));
            Set(path, arg(1), REG_DWORD, &value, 4);
            i += 2;
        } else if (command == "sz") {
            std::u16string text = Wide(arg(2));
            Set(path, arg(1), REG_SZ, text.c_str(), (text.size() + 1) * 2);
            i += 2;
        } else if (command == "big") {
            const std::vector<uint8_t> data = Pattern(std::strtoul(arg(2), nullptr, 10), static_cast<unsigned>(std::atoi(arg(3))));
            Set(path, arg(1), REG_BINARY, data.data(), data.size());
            i += 3;
        } else if (command == "many") {
            const std::string prefix = arg(1);
            const int count = std::atoi(arg(2));
            int failures = 0;
            for (int n = 0; n < count; ++n) {
                const DWORD value = static_cast<DWORD>(n);
                const std::u16string name = Wide((prefix + std::to_string(n)).c_str());
                HKEY key = Open(path);
                if (RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4) != ERROR_SUCCESS)
                    ++failures;
                if (RegCloseKey(key) != ERROR_SUCCESS) ++failures;
            }
            std::printf("many %s failures=%d\n", prefix.c_str(), failures);
            i += 2;
        } else if (command == "get") {
            HKEY key = nullptr;
            if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
                std::printf("%s missing\n", arg(1));
                i += 1;
                continue;
            }
            DWORD type = 0, size = 0;
            const std::u16string name = Wide(arg(1));
            if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
                std::printf("%s missing\n", arg(1));
            } else {
                std::vector<uint8_t> data(size);
                RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &size);
                std::printf("%s type=%u size=%u hash=%llx\n", arg(1), static_cast<unsigned>(type),
                            static_cast<unsigned>(size), static_cast<unsigned long long>(Fnv(data.data(), data.size())));
            }
            RegCloseKey(key);
            i += 1;
        } else if (command == "stall") {
            const SaveStep step = StepNamed(arg(1));
            const int nth = std::atoi(arg(2));
            auto count = std::make_shared<int>(0);
            device::services::SetSaveFaultHookForTesting([step, nth, count](SaveStep at) {
                if (at == step && ++*count == nth) {
                    std::printf("stalled\n");
                    std::fflush(stdout);
                    for (;;) pause();
                }
                return false;
            });
            i += 2;
        } else if (command == "alternate") {
            const std::string name = arg(1);
            const size_t size = std::strtoul(arg(2), nullptr, 10);
            for (unsigned round = 0;; ++round) {
                const std::vector<uint8_t> data(size, round % 2 ? 'B' : 'A');
                HKEY key = Open(path);
                RegSetValueExW(key, Wide(name.c_str()).c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(size));
                RegCloseKey(key);
                std::printf("saved\n");
                std::fflush(stdout);
            }
        } else {
            std::fprintf(stderr, "unknown command %s\n", command.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
