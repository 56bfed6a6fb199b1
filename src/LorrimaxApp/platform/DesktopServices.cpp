/*
 * Carries out desktop requests through Qt, turning local paths into file URLs first. Showing an
 * item tries the file manager over D-Bus and falls back to opening the parent folder, while the
 * other requests go straight to QDesktopServices. Stored originals pass through
 * OriginalFiles::show, which is handed openFile as a callback.
 */
#include "platform/DesktopServices.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "LorrimaxStore/OriginalFiles.hpp"

namespace wexlet {

namespace {

// fromLocalFile treats the text as a path, so a "#" in a file name stays part of the name and does
// not start a fragment.
QUrl fileURL(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// The freedesktop file-manager interface: shows items selected in their folders.
bool showItemsOnBus(const QUrl& item) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    // Asks for a current owner of the name; a failed query reads as false and leads to the
    // fallback.
    if (!bus.interface()->isServiceRegistered(service).value()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    call << QStringList{item.toString()} << QString();
    // Blocks the calling thread for up to 3000 ms. A timeout comes back as an error message, so
    // the result is false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace

std::optional<std::string> openOriginal(DesktopServices& desktop, const std::filesystem::path& libraryRoot,
                                        const std::string& storedPath) {
    return OriginalFiles::show(libraryRoot, storedPath, [&](const std::filesystem::path& file) { desktop.openFile(file); });
}

void SystemDesktop::openFolder(const std::filesystem::path& folder) { QDesktopServices::openUrl(fileURL(folder)); }

void SystemDesktop::reveal(const std::filesystem::path& item) {
    // A successful call must end here, or the parent folder would be opened as well.
    if (showItemsOnBus(fileURL(item))) return;
    QDesktopServices::openUrl(fileURL(item.parent_path()));
}

void SystemDesktop::openFile(const std::filesystem::path& file) { QDesktopServices::openUrl(fileURL(file)); }

void SystemDesktop::openURL(const std::string& address) {
    // StrictMode takes the address as written, where the default mode would try to repair it;
    // malformed text gives an invalid URL.
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

}  // namespace wexlet
