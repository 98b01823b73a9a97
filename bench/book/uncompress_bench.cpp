// UnCompress against the plain byte-at-a-time decoder, over every resource of the book and
// over one 64 KB stream, in bytes of output per second.
//
//   bench_book [--book DIR] [--benchmark_...]
//
// Without --book it reads the real book's resources when the build has made all 34 of them,
// and the tests' fixture book otherwise.
#include "bench/book/reference_decoder.h"
#include "book/lesson_resource.h"
#include "tools/bookc/compress.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Stream {
    std::string name;
    std::vector<uint8_t> bytes;  // the compressed stream alone
    int expandedLength = 0;
};

std::vector<Stream> g_streams;

bool ReadResource(const fs::path& path, Stream& stream) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 14) return false;
    const size_t c = (bytes[6] << 8) | bytes[7];
    if (10 + c > bytes.size()) return false;
    stream.name = path.stem().string();
    stream.bytes.assign(bytes.begin() + 10, bytes.begin() + 10 + static_cast<long>(c));
    stream.expandedLength = (bytes[8] << 8) | bytes[9];
    return true;
}

// 65,535 bytes of the book's own text, so the stream has the book's mix of tokens but is
// as long as a resource may be.
Stream LargestStream(const std::vector<Stream>& book) {
    std::vector<uint8_t> text;
    while (text.size() < 65535) {
        for (const Stream& s : book) {
            uint8_t* t = ReferenceUnCompress(s.bytes.data(), static_cast<int>(s.bytes.size()), s.expandedLength);
            if (!t) continue;
            text.insert(text.end(), t, t + s.expandedLength);
            std::free(t);
        }
    }
    text.resize(65535);
    Stream stream;
    stream.name = "64KB";
    stream.bytes = bookc::CompressPalmDoc(text.data(), text.size());
    stream.expandedLength = 65535;
    return stream;
}

void RunUnCompress(benchmark::State& state, const std::vector<const Stream*>& streams) {
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const Stream* s : streams) {
            BYTE* text = UnCompress(s->bytes.data(), static_cast<int>(s->bytes.size()), s->expandedLength, nullptr);
            if (!text) {
                state.SkipWithError("UnCompress refused a stream of the book");
                return;
            }
            benchmark::DoNotOptimize(text);
            std::free(text);
            bytes += s->expandedLength;
        }
    }
    state.SetBytesProcessed(bytes);
}

void RunReference(benchmark::State& state, const std::vector<const Stream*>& streams) {
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const Stream* s : streams) {
            uint8_t* text = ReferenceUnCompress(s->bytes.data(), static_cast<int>(s->bytes.size()), s->expandedLength);
            if (!text) {
                state.SkipWithError("the reference refused a stream of the book");
                return;
            }
            benchmark::DoNotOptimize(text);
            std::free(text);
            bytes += s->expandedLength;
        }
    }
    state.SetBytesProcessed(bytes);
}

// The console table, then each case's UnCompress speed over the reference's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")) continue;
            const auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            speeds_[name.substr(slash + 1)][name.substr(0, slash)] = found->second.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %14s %14s %7s\n", "stream", "UnCompress", "reference", "ratio");
        for (const auto& [stream, by] : speeds_) {
            const auto fast = by.find("UnCompress");
            const auto slow = by.find("Reference");
            if (fast == by.end() || slow == by.end() || slow->second <= 0) continue;
            std::printf("%-12s %9.0f MB/s %9.0f MB/s %6.2fx\n", stream.c_str(), fast->second / 1e6, slow->second / 1e6,
                        fast->second / slow->second);
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> speeds_;
};

std::vector<fs::path> BinFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.path().extension() == ".bin") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--book") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else {
            args.push_back(argv[i]);
        }
    }
    if (folder.empty()) folder = BinFiles(BENCH_REAL_BOOK_DIR).size() == 34 ? BENCH_REAL_BOOK_DIR : BENCH_FIXTURE_DIR;
    const std::vector<fs::path> files = BinFiles(folder);
    for (const fs::path& path : files) {
        Stream stream;
        if (ReadResource(path, stream)) g_streams.push_back(stream);
    }
    if (g_streams.empty()) {
        std::fprintf(stderr, "bench_book: no book resources in %s\n", folder.c_str());
        return 1;
    }
    std::printf("%zu resources from %s\n", g_streams.size(), folder.c_str());
    const Stream largest = LargestStream(g_streams);

    std::vector<const Stream*> book;
    for (const Stream& s : g_streams) book.push_back(&s);
    benchmark::RegisterBenchmark("UnCompress/book", RunUnCompress, book);
    benchmark::RegisterBenchmark("Reference/book", RunReference, book);
    benchmark::RegisterBenchmark("UnCompress/64KB", RunUnCompress, std::vector<const Stream*>{&largest});
    benchmark::RegisterBenchmark("Reference/64KB", RunReference, std::vector<const Stream*>{&largest});
    for (const Stream& s : g_streams) {
        benchmark::RegisterBenchmark(("UnCompress/" + s.name).c_str(), RunUnCompress, std::vector<const Stream*>{&s});
        benchmark::RegisterBenchmark(("Reference/" + s.name).c_str(), RunReference, std::vector<const Stream*>{&s});
    }

    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
