#pragma once
#include <QDialog>
#include <QString>

namespace wexlet {

// A window-modal sheet of a library window; closing it any way finishes it.
class Sheet : public QDialog {
    Q_OBJECT
public:
    explicit Sheet(QWidget* window, const QString& name);
};

}  // namespace wexlet
