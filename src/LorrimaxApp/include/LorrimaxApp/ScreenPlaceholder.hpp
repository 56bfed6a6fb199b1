#pragma once
#include <QDialog>
#include <QWidget>

#include <string>

class QLabel;

namespace wexlet {

// The stand-in of a screen that is not in this build yet: its title and detail line, and
// nothing that could be mistaken for a working control.
class ScreenPlaceholder : public QWidget {
    Q_OBJECT
public:
    ScreenPlaceholder(const std::string& title, const std::string& detail, QWidget* parent = nullptr);
    void setTexts(const std::string& title, const std::string& detail);
    QString title() const;
    QString detail() const;

private:
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
};

// A window-modal sheet of a library window; closing it any way finishes it.
class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget* window, const QString& name);
};

// A sheet holding a screen placeholder and a "Close" button.
Sheet* placeholderSheet(QWidget* window, const std::string& title, const std::string& detail);

}  // namespace wexlet
