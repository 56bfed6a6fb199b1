#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace wexlet {

// What the application asks of the desktop: showing folders and files in the file manager
// and opening addresses and files with the user's applications. Never through a shell.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;
    // Opens a folder itself in the file manager.
    virtual void openFolder(const std::filesystem::path& folder) = 0;
    // Shows an item selected in its folder ("Show in File Manager").
    virtual void reveal(const std::filesystem::path& item) = 0;
    // Opens a local file with the user's default application for its type. Stored originals
    // of the library reach it only through openOriginal below.
    virtual void openFile(const std::filesystem::path& file) = 0;
    // Opens a web or mail address with the user's browser or mail application.
    virtual void openURL(const std::string& address) = 0;
};

// Opens a stored original (a receipt's or statement's `storedPath` in the library folder) with
// the user's application, after OriginalFiles' checks; the sentence for the user when it is
// refused, and then the desktop is not asked.
std::optional<std::string> openOriginal(DesktopServices& desktop, const std::filesystem::path& libraryRoot,
                                        const std::string& storedPath);

// The running desktop: the freedesktop file-manager interface on the session bus where a
// file manager offers it, else the item's folder through QDesktopServices.
class SystemDesktop final : public DesktopServices {
public:
    void openFolder(const std::filesystem::path& folder) override;
    void reveal(const std::filesystem::path& item) override;
    void openFile(const std::filesystem::path& file) override;
    void openURL(const std::string& address) override;
};

}  // namespace wexlet
