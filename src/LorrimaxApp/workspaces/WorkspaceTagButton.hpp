#pragma once
#include <QAbstractButton>
#include <QColor>

#include <cstddef>
#include <functional>
#include <string>

namespace wexlet {

// The texts of a tag chip.
namespace TagChip {
struct Texts {
    std::string count;    // plain digits, no grouping
    std::string value;    // accessibility value: "On" / "Off"
    std::string tooltip;  // "Remove … from the workspace" / "Include … in the workspace"
    std::string symbol;   // "checkmark.circle.fill" / "plus.circle"
};
inline constexpr const char* hint = "Toggle this tag in the workspace";
Texts texts(const std::string& title, std::size_t count, bool selected);
}  // namespace TagChip

// The chip that stands for one tag in the scope editor's grid: name, whether the tag is in
// the scope and how many transactions carry it. It decides nothing: a click, Space or Return
// calls `action`, and the host shows the outcome through setState.
class WorkspaceTagButton : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceTagButton(std::string title, std::size_t count, bool selected, QColor color, std::function<void()> action,
                       QWidget* parent = nullptr);

    // Shows another count, selection or colour. The host calls it instead of making the chip
    // again, so a click never moves a chip, its scroll area or the keyboard focus.
    void setState(std::size_t count, bool selected, QColor color);

    const std::string& title() const { return title_; }
    bool selected() const { return selected_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void nextCheckState() override;

private:
    std::string title_;
    std::size_t count_;
    bool selected_;
    QColor color_;
    TagChip::Texts texts_;
};

}  // namespace wexlet
