#include "kit/Sheet.hpp"

namespace wexlet {

Sheet::Sheet(QWidget* window, const QString& name) : QDialog(window) {
    setObjectName(name);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("wexlet"));
}

}  // namespace wexlet
