// UnCompress against two reference decoders (the plain byte-at-a-time one and the common
// wide-copy one), over every resource of the book and over one 64 KB stream, in bytes of
// output per second. All three run in the same process, so their ratios hold on a busy machine.
//
//   bench_book [--book DIR] [--benchmark_...]
//
// Without --book it reads the real book's resources when the build has made all 34 of them,
// and the tests' fixture book otherwise.
#include "bench/book/reference_decoder.h"
#include "bench/book/wide_copy_decoder.h"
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

using Decoder = uint8_t* (*)(const uint8_t* stream, int streamLength, int size);

void RunDecoder(benchmark::State& state, Decoder decoder, const std::vector<const Stream*>& streams) {
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const Stream* s : streams) {
            uint8_t* text = decoder(s->bytes.data(), static_cast<int>(s->bytes.size()), s->expandedLength);
            if (!text) {
                state.SkipWithError("a reference decoder refused a stream of the book");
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
    RunDecoder(state, ReferenceUnCompress, streams);
}

void RunWideCopy(benchmark::State& state, const std::vector<const Stream*>& streams) {
    RunDecoder(state, WideCopyUnCompress, streams);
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
        std::printf("\n%-12s %14s %14s %7s %14s %7s\n", "stream", "UnCompress", "plain", "ratio", "wide copy",
                    "ratio");
        for (const auto& [stream, by] : speeds_) {
            const double fast = Speed(by, "UnCompress"), plain = Speed(by, "Reference"), wide = Speed(by, "WideCopy");
            if (fast <= 0 || plain <= 0 || wide <= 0) continue;
            std::printf("%-12s %9.0f MB/s %9.0f MB/s %6.2fx %9.0f MB/s %6.2fx\n", stream.c_str(), fast / 1e6,
                        plain / 1e6, fast / plain, wide / 1e6, fast / wide);
        }
    }

private:
    static double Speed(const std::map<std::string, double>& by, const std::string& decoder) {
        const auto found = by.find(decoder);
        return found == by.end() ? 0 : found->second;
    }
    std::map<std::string, std::map<std::string, double>> speeds_;
};

// Every decoder must give UnCompress's bytes for every stream, or the race means nothing.
bool DecodersAgree(const std::vector<const Stream*>& streams) {
    for (const Stream* s : streams) {
        const int n = static_cast<int>(s->bytes.size());
        BYTE* expected = UnCompress(s->bytes.data(), n, s->expandedLength, nullptr);
        for (Decoder decoder : {ReferenceUnCompress, WideCopyUnCompress}) {
            uint8_t* text = decoder(s->bytes.data(), n, s->expandedLength);
            const bool same = expected && text && std::memcmp(expected, text, s->expandedLength + 1) == 0;
            std::free(text);
            if (!same) {
                std::fprintf(stderr, "bench_book: the decoders disagree on %s\n", s->name.c_str());
                std::free(expected);
                return false;
            }
        }
        std::free(expected);
    }
    return true;
}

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
    std::vector<const Stream*> all = book;
    all.push_back(&largest);
    if (!DecodersAgree(all)) return 1;
    benchmark::RegisterBenchmark("UnCompress/book", RunUnCompress, book);
    benchmark::RegisterBenchmark("Reference/book", RunReference, book);
    benchmark::RegisterBenchmark("WideCopy/book", RunWideCopy, book);
    benchmark::RegisterBenchmark("UnCompress/64KB", RunUnCompress, std::vector<const Stream*>{&largest});
    benchmark::RegisterBenchmark("Reference/64KB", RunReference, std::vector<const Stream*>{&largest});
    benchmark::RegisterBenchmark("WideCopy/64KB", RunWideCopy, std::vector<const Stream*>{&largest});
    for (const Stream& s : g_streams) {
        benchmark::RegisterBenchmark(("UnCompress/" + s.name).c_str(), RunUnCompress, std::vector<const Stream*>{&s});
        benchmark::RegisterBenchmark(("Reference/" + s.name).c_str(), RunReference, std::vector<const Stream*>{&s});
        benchmark::RegisterBenchmark(("WideCopy/" + s.name).c_str(), RunWideCopy, std::vector<const Stream*>{&s});
    }

    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
