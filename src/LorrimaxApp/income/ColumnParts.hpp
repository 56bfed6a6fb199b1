#pragma once
// The pieces the income and plan columns share.
#include <QFrame>
#include <QLabel>

#include <string>

#include "kit/Kit.hpp"

namespace wexlet::ColumnParts {

inline QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A wrapped caption in the secondary text colour.
inline QLabel* caption(const std::string& text, QWidget* parent) {
    QLabel* label = styledLabel(text, TextStyle::caption, parent);
    label->setWordWrap(true);
    makeSecondary(label);
    return label;
}

}  // namespace wexlet::ColumnParts
