#pragma once
#include <QFont>
#include <QLabel>
#include <QPushButton>

#include <optional>
#include <string>

#include "kit/Kit.hpp"

class QComboBox;

namespace wexlet {

// A plain-text label for texts a user names (tags, owners, sources, merchants, roles...),
// which may be long and may hold words longer than a line. It wraps at word boundaries, and
// inside a word that is wider than the label anywhere, so no text pushes its layout wider.
// With a line limit the last line ends in "…" when the text needs more, and the whole text is
// the tooltip: a text is only ever cut at the end of a line. With a limit of one line it is
// the one-line eliding label.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    // 0: as many lines as the text needs.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // True when the text needs more lines than the limit at the label's width.
    bool cut() const;
    // The lines as drawn at `width`, the last one ending in "…" when cut.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList laidOut(int width, bool* wasCut) const;
    int maxLines_ = 0;
};

// A push button whose title holds a name: where the button is narrower than its title, the
// name is cut at its end with "…" while a closing part (an amount, a count) stays whole; the
// whole title is then the tooltip. It asks for its whole title's width, and needs little.
class ElidingButton : public QPushButton {
    Q_OBJECT
public:
    explicit ElidingButton(QWidget* parent = nullptr);
    // The title is `name` followed by `ending`; only `name` is ever cut.
    void setTitle(const QString& name, const QString& ending = {});
    QString fullTitle() const { return name_ + ending_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize hintFor(const QString& title) const;
    void elide();
    QString name_;
    QString ending_;
};

// A label for a text the user names, in one of the kit's text styles: it wraps (breaking words
// longer than a line), and with `maxLines` above 0 ends its last line in "…" (a WrappingLabel).
// Use it wherever a name shows; a plain styledLabel keeps the kit's own texts.
QLabel* nameLabel(const std::string& text, TextStyle style, QWidget* parent = nullptr, int maxLines = 0,
                  std::optional<QFont::Weight> weight = std::nullopt);

// A picker that lists names the user types (owners, sources, workspaces): it asks for the room
// of a short name, so a long one is cut in the closed picker (whole in its open list) and
// never widens the form or row it stands in.
void fitNamePicker(QComboBox* picker);
// A closed picker showing a name ends its text in "…" where its field is narrower (done by
// fitNamePicker; for a picker that keeps its own width).
void elidePickerText(QComboBox* picker);

}  // namespace wexlet
