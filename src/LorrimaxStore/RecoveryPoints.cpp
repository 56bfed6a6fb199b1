// Recovery points: the whole library as it stood before a deleting or restoring step.
#include <cmath>

#include "LorrimaxStore/LibraryJson.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"
#include "StepWork.hpp"

namespace wexlet {

std::filesystem::path writeRecoveryPoint(const std::filesystem::path& root, const AppData& library,
                                         const std::string& reason, LibraryJson::Reuse& texts) {
    const std::filesystem::path folder = root / LibraryPaths::recovery;
    LibraryFiles::createFolders(folder);
    const auto seconds = static_cast<long long>(std::floor(Date::now().unixSeconds()));
    const std::filesystem::path file = folder / (std::to_string(seconds) + "-" + UUID::random().text() + ".json");

    AppData point = library;
    AuditEvent event;
    event.action = "Recovery point before: " + reason;
    point.audit.push_back(std::move(event));
    // Only records changed since the last point are encoded; the rest reuse their text.
    LibraryFiles::writeAtomically(file, LibraryJson::encode(point, texts).pieces);
    return file;
}

std::filesystem::path Store::checkpoint(const AppData& library, const std::string& reason) {
    if (!recoveryTexts_) recoveryTexts_ = std::make_shared<LibraryJson::Reuse>();
    return writeRecoveryPoint(root_, library, reason, *recoveryTexts_);
}

}  // namespace wexlet
