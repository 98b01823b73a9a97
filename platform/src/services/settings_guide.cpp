#include "services/settings_guide.h"

#include <filesystem>
#include <system_error>

namespace device::services {

const std::string& SettingsGuidePath() {
    static const std::string path = [] {
        const std::string packaged = "/usr/share/doc/tamberlune/settings-and-single-copy.md";
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return packaged;
        const std::filesystem::path guide =
            (program.parent_path().parent_path() / "share/doc/tamberlune/settings-and-single-copy.md").lexically_normal();
        const std::string text = guide.string();
        // The path goes into a comment line of the file: a name with a line break in it would
        // end the comment and make the file unreadable.
        if (text.find_first_of("\r\n") != std::string::npos || !std::filesystem::is_regular_file(guide, error))
            return packaged;
        return text;
    }();
    return path;
}

}  // namespace device::services
