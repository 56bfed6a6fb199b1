#pragma once
// Panels whose alerts are the application's real message boxes, answered by a key the test
// queues (Return, Escape or the window's close button), as a user answers them. File and
// folder panels answer from queues, as the scripted panels do.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <deque>
#include <memory>

#include "AppTestSupport.hpp"
#include "platform/QtPlatform.hpp"
#include "TestDoubles.hpp"

namespace wexlet::testing {

enum class AlertKey { returnKey, escape, closeButton };

// Presses `key` in the message box that is modal now (on its focused button, as a keyboard
// does), or closes it with its close button. False when no box was open.
inline bool answerOpenBox(AlertKey key) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    QWidget* focused = QApplication::focusWidget() && QApplication::focusWidget()->window() == box
                           ? QApplication::focusWidget()
                           : box;
    switch (key) {
        case AlertKey::returnKey: QTest::keyClick(focused, Qt::Key_Return); break;
        case AlertKey::escape: QTest::keyClick(focused, Qt::Key_Escape); break;
        case AlertKey::closeButton: box->close(); break;
    }
    return true;
}

class KeyedPanels final : public Panels {
public:
    explicit KeyedPanels(DesktopServices& desktop) : real_(desktop) {}

    std::deque<AlertKey> keys;
    std::vector<Alert> alerts;
    ScriptedPanels files;

    std::vector<std::filesystem::path> chooseFiles(const FilePanel& panel) override { return files.chooseFiles(panel); }
    std::optional<std::filesystem::path> chooseFolder(const FolderPanel& panel) override { return files.chooseFolder(panel); }
    std::optional<std::filesystem::path> chooseSaveLocation(const std::string& name) override {
        return files.chooseSaveLocation(name);
    }
    std::optional<std::size_t> alert(const Alert& alert) override {
        alerts.push_back(alert);
        if (keys.empty()) {
            ADD_FAILURE() << "no key queued for the alert \"" << alert.title << "\"";
            return std::nullopt;
        }
        const AlertKey key = keys.front();
        keys.pop_front();
        QTimer::singleShot(0, [key] {
            const QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            EXPECT_TRUE(answerOpenBox(key));
            // A key the box does not answer leaves it open: the test fails, and the box goes.
            QTimer::singleShot(100, [box] {
                if (box && box->isVisible()) {
                    ADD_FAILURE() << "the alert \"" << box->text().toStdString() << "\" stayed open";
                    box->done(-1);
                }
            });
        });
        return real_.alert(alert);
    }
    void reveal(const std::filesystem::path& item) override { files.reveal(item); }
    void openFolder(const std::filesystem::path& folder) override { files.openFolder(folder); }

private:
    QtPanels real_;
};

}  // namespace wexlet::testing
