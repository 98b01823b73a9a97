// What a program run costs the settings store: loading the file when the first key is opened,
// then one value set and the key closed, which saves the whole file. A key of N values, each a
// number as the reader keeps them; the file is on the disk the benchmark runs from ($TMPDIR).
#include "device/registry.h"
#include "services/registry_file.h"
#include "services/registry_store.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct SettingsFolder {
    explicit SettingsFolder(int64_t values) {
        const char* base = std::getenv("TMPDIR");
        folder = std::string(base && *base ? base : "/tmp") + "/registry-bench-XXXXXX";
        if (!mkdtemp(&folder[0])) std::abort();
        path = folder + "/registry";
        std::ofstream out(path, std::ios::binary);
        out << "[Software\\Ostwyn\\Tamberlune - 7]\n";
        for (int64_t i = 0; i < values; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "\"Value %lld\"=dword:%08llx\n", static_cast<long long>(i),
                          static_cast<unsigned long long>(i));
            out << line;
        }
        setenv("TAMBERLUNE_REGISTRY", path.c_str(), 1);
    }
    ~SettingsFolder() {
        device::services::ResetSettingsStoreForTesting();
        for (const char* suffix : {"", ".lock", ".new"}) unlink((path + suffix).c_str());
        rmdir(folder.c_str());
    }
    std::string folder, path;
};

void LoadAndSave(benchmark::State& state) {
    SettingsFolder settings(state.range(0));
    DWORD round = 0;
    for (auto _ : state) {
        state.PauseTiming();  // a run that ends does not take its store apart
        device::services::ResetSettingsStoreForTesting();  // the next run finds the file anew
        state.ResumeTiming();
        HKEY key = nullptr;
        DWORD disposition = 0;
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Ostwyn\\Tamberlune - 7", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition);
        ++round;
        RegSetValueExW(key, u"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&round), sizeof round);
        if (RegCloseKey(key) != ERROR_SUCCESS) state.SkipWithError("the save failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadAndSave)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

