#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

// The application's folders depend one way: the shell (and main.cpp) on the screen areas,
// the screen areas on the kit and the platform layer, and those on the store and the core
// only. A screen that included the shell would make the shell and the screens one tangle.
namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;  // relative to src/LorrimaxApp
    std::string target;
};

std::vector<Include> appIncludes() {
    const fs::path root = fs::path(WEXLET_SOURCE_DIR) / "src" / "LorrimaxApp";
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include)) continue;
            // A path beside the including file ("../shell/X.hpp", "ColumnParts.hpp") is
            // named from the application's folder, so no relative path slips past.
            std::string target = match[1].str();
            const fs::path beside = (entry.path().parent_path() / target).lexically_normal();
            if (fs::exists(beside)) target = beside.lexically_relative(root).generic_string();
            found.push_back({fs::relative(entry.path(), root).generic_string(), target});
        }
    }
    return found;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

TEST(IncludeDirection, OnlyTheShellAndMainIncludeTheShellAndTheKitIncludesNoScreenArea) {
    const std::vector<Include> includes = appIncludes();
    // The scan reads the files it should: main.cpp starts the shell.
    bool mainIncludesShell = false;
    for (const Include& i : includes)
        if (i.file == "main.cpp" && folderOf(i.target) == "shell") mainIncludesShell = true;
    ASSERT_TRUE(mainIncludesShell);

    const std::set<std::string> lowerLayers{"kit", "platform"};
    const std::set<std::string> allowedBelow{"kit", "platform", "LorrimaxCore", "LorrimaxStore", "WexletCompanion"};
    for (const Include& i : includes) {
        const std::string from = folderOf(i.file);
        const std::string to = folderOf(i.target);
        SCOPED_TRACE(i.file + " includes " + i.target);
        if (to == "shell") {
            EXPECT_TRUE(from == "shell" || i.file == "main.cpp");
        }
        // Qt's and the standard library's headers have no folder in quotes, or none at all.
        if (lowerLayers.contains(from) && !to.empty()) {
            EXPECT_TRUE(allowedBelow.contains(to));
        }
    }
}

}  // namespace
