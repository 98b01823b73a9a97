// tamberlune_rc: compiles a resource script into the module's resource table (C++).
//
//   tamberlune_rc [-I DIR]... [--depfile FILE] -o OUTPUT.cpp SCRIPT.rc
//
// On any error it prints "file:line: error: ...", writes nothing and exits with status 1.

#include "compiler.h"
#include "emit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::cerr << "usage: tamberlune_rc [-I DIR]... [--depfile FILE] -o OUTPUT.cpp SCRIPT.rc\n";
    return 2;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteFile(const std::string& path, const std::string& content) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << content;
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> includeDirs;
    std::string output, depfile, script;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-I" || arg == "-o" || arg == "--depfile") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "-I") includeDirs.push_back(value);
            else if (arg == "-o") output = value;
            else depfile = value;
        } else if (arg.size() > 2 && arg.compare(0, 2, "-I") == 0) {
            includeDirs.push_back(arg.substr(2));
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "tamberlune_rc: unknown option '" << arg << "'\n";
            return Usage();
        } else if (script.empty()) {
            script = arg;
        } else {
            return Usage();
        }
    }
    if (script.empty() || output.empty()) return Usage();

    try {
        const rc::Compilation compilation = rc::CompileScript(script, includeDirs);
        const std::string name = fs::path(script).filename().string();
        if (!WriteFile(output, rc::EmitTable(compilation.resources, name))) {
            std::cerr << "tamberlune_rc: error: cannot write '" << output << "'\n";
            return 1;
        }
        if (!depfile.empty() && !WriteFile(depfile, rc::EmitDepfile(output, compilation.dependencies))) {
            std::cerr << "tamberlune_rc: error: cannot write '" << depfile << "'\n";
            return 1;
        }
    } catch (const rc::CompileError& error) {
        std::cerr << rc::FormatError(error) << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "tamberlune_rc: error: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
