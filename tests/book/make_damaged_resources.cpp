// Writes the damaged lesson resources of the tests' resource script into a folder: each is
// what a corrupted or hand-edited resource could hold, one fault apiece.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Damaged {
    const char* name;
    std::vector<unsigned char> bytes;
};

const Damaged kDamaged[] = {
    {"empty.bin", {}},
    {"short.bin", {0x00, 0x08, 0x00}},
    {"overlong.bin", {0x00, 0x64, 0, 1, 0, 1, 0x00, 0x01, 0x00, 0x01, 'a', 0, 0, 0, 0}},
    {"tinyblock.bin", {0x00, 0x04, 0, 1, 0, 1, 0x00, 0x01, 0x00, 0x01}},
    {"nostream.bin", {0x00, 0x08, 0, 1, 0, 1, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0}},
    {"nolength.bin", {0x00, 0x09, 0, 1, 0, 1, 0x00, 0x01, 0x00, 0x00, 'a', 0, 0, 0, 0}},
    {"runsout.bin", {0x00, 0x09, 0, 1, 0, 1, 0x00, 0x01, 0x00, 0x02, 'a', 0, 0, 0, 0}},
    {"badreference.bin", {0x00, 0x0B, 0, 1, 0, 1, 0x00, 0x03, 0x00, 0x05, 'a', 0x80, 0x07, 0, 0, 0, 0}},
    {"beyondblock.bin", {0x00, 0x09, 0, 1, 0, 1, 0x00, 0x09, 0x00, 0x01, 'a', 0, 0, 0, 0}},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_damaged_resources OUTPUT_DIR\n");
        return 2;
    }
    for (const Damaged& d : kDamaged) {
        const std::string path = std::string(argv[1]) + "/" + d.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(d.bytes.data()), static_cast<std::streamsize>(d.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
