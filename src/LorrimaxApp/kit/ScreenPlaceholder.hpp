#pragma once
#include <QWidget>

#include <string>

#include "kit/Sheet.hpp"

class QLabel;

namespace wexlet {

// The stand-in of a screen that is not in this build yet: its name and the line that says so,
// and nothing that could be mistaken for a working control.
class ScreenPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* notBuiltLine = "This screen is not built yet.";
    explicit ScreenPlaceholder(const std::string& name, QWidget* parent = nullptr);
    QString title() const;
    QString detail() const;

private:
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};

// A sheet holding the placeholder of a screen and a "Close" button.
Sheet* placeholderSheet(QWidget* window, const std::string& name);

}  // namespace wexlet
