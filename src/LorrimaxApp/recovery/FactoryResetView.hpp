#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

#include "platform/LibraryEnvironment.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace wexlet {

// The plain part of the "Start fresh" screen.
namespace FactoryResetModel {

inline constexpr const char* confirmationWord = "RESET";

// The sheet's delete button: exactly the word (case-sensitive, untrimmed) and an idle Store.
bool canDelete(const std::string& confirmation, bool busy);
// The line under the buttons after a reset that did not fully finish.
std::string failureText(const std::string& message);

}  // namespace FactoryResetModel

// "Start fresh": erases the open library behind a sheet in which "RESET" must be typed.
class FactoryResetView : public QWidget {
    Q_OBJECT
public:
    explicit FactoryResetView(LibraryEnvironment& environment, QWidget* parent = nullptr);

    QPushButton* resetButton() const { return reset_; }
    // The confirmation sheet while it is open.
    QDialog* sheet() const { return sheet_; }
    QLineEdit* confirmationField() const { return field_; }
    QPushButton* deleteButton() const { return delete_; }
    const std::optional<std::string>& failure() const { return failure_; }
    QString failureLine() const;

    // "Reset wexlet…": an empty confirmation, then the sheet.
    void beginReset();
    // "Delete library and start fresh".
    void erase();

private:
    void render();

    LibraryEnvironment& environment_;
    std::string confirmation_;
    std::optional<std::string> failure_;
    QPushButton* reset_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QPointer<QDialog> sheet_;
    QLineEdit* field_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace wexlet
