#include "LorrimaxApp/ScrollPage.hpp"

#include <QFrame>
#include <QScrollArea>

namespace wexlet {

QVBoxLayout* scrollingColumn(QWidget* page) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(22, 22, 22, 22);
    return stack;
}

}  // namespace wexlet
