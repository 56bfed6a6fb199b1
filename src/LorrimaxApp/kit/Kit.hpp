#pragma once
#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AppPreferences.hpp"
#include "kit/BrandTheme.hpp"

class QHBoxLayout;
class QPainter;
class QScrollArea;
class QToolButton;

namespace wexlet {

inline QString qs(const std::string& text) { return QString::fromStdString(text); }
// A text for a button, check box or menu item that shows a user's "&" as itself instead of
// reading it as a shortcut mark.
inline QString literal(const std::string& text) { return qs(text).replace(u'&', QStringLiteral("&&")); }

// The titled card: a title and a subtitle (each left out when empty) above its content.
class Panel : public QFrame {
    Q_OBJECT
public:
    Panel(const std::string& title, const std::string& subtitle, QWidget* parent = nullptr);
    // Where the panel's content goes.
    QVBoxLayout* content() const { return content_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QVBoxLayout* content_ = nullptr;
};

// The coloured badge.
class Chip : public QWidget {
    Q_OBJECT
public:
    Chip(const std::string& text, QColor color, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QColor color() const { return color_; }
    // Shows another text in another colour (a status that changes with the library).
    void setChip(const std::string& text, QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

// The figure tile: a title above a value the caller has formatted, tinted in one colour.
class Metric : public QWidget {
    Q_OBJECT
public:
    Metric(const std::string& title, const std::string& value, QColor color, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* value_ = nullptr;
    QColor color_;
};

// The look of one segment of the tab strip.
struct AccentTabStyle {
    static constexpr int horizontalPadding = 11;
    static constexpr int verticalPadding = 9;

    bool selected = false;
    bool increasedContrast = false;

    // The underline of a selected segment: 3 with increased contrast, else 2; none otherwise.
    int underlineHeight() const { return selected ? (increasedContrast ? 3 : 2) : 0; }
    QFont font() const;
    QColor foreground(const QPalette& palette) const;
    // Pressed segments get a light accent wash; otherwise clear.
    QColor background(bool pressed) const;
    QSize size(const QString& title) const;
    void paint(QPainter& painter, const QRect& rect, const QString& title, bool pressed, const QPalette& palette) const;
};

// The segmented tab strip over text values; each option has a value and a segment title.
// A press emits activated(value); the owner decides the new selection and sets it. When the
// segments are wider than the strip, arrow buttons at its ends scroll to the hidden ones.
class AccentTabs : public QWidget {
    Q_OBJECT
public:
    struct Option {
        std::string value;
        std::string title;
    };

    AccentTabs(const std::string& label, std::vector<Option> options, QWidget* parent = nullptr);
    // Every title is its own value.
    static std::vector<Option> titled(const std::vector<std::string>& titles);

    void setOptions(std::vector<Option> options);
    const std::vector<Option>& options() const { return options_; }
    void setSelection(const std::string& value);
    const std::string& selection() const { return selection_; }
    // The segment buttons, in option order.
    std::vector<QAbstractButton*> buttons() const;
    // The arrow buttons that scroll to earlier and later segments (hidden while all fit).
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* forwardButton() const { return forward_; }
    // True when `button` lies wholly in the visible part of the strip.
    bool shows(const QAbstractButton* button) const;

signals:
    void activated(const QString& value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void updateArrows();
    // Brings the next segment hidden before (-1) or after (+1) the visible part into view.
    void step(int direction);
    void revealSelection();

    std::vector<Option> options_;
    std::string selection_;
    QScrollArea* scroll_ = nullptr;
    QWidget* strip_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    QAbstractButton* back_ = nullptr;
    QAbstractButton* forward_ = nullptr;
    std::vector<QAbstractButton*> buttons_;
};

// The application icon, hidden while "showBriskoCharacters" is off.
class ProductAppIcon : public QWidget {
    Q_OBJECT
public:
    ProductAppIcon(int size, AppPreferences& preferences, QWidget* parent = nullptr);
    // True when the icon artwork could be loaded (once per process).
    static bool imageAvailable();
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    int size_;
    AppPreferences& preferences_;
};

// The mascot artwork of a page, in an 80 x 68 frame, hidden while "showBriskoCharacters" is
// off and for pages without artwork.
class SectionBrisko : public QWidget {
    Q_OBJECT
public:
    SectionBrisko(const std::string& page, AppPreferences& preferences, QWidget* parent = nullptr);
    // The artwork name of a page title; nothing for pages without one.
    static std::optional<std::string> artwork(const std::string& page);
    void setPage(const std::string& page);
    // True when the artwork is drawn now.
    bool drawing() const;
    QSize sizeHint() const override { return {80, 68}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();
    std::string page_;
    AppPreferences& preferences_;
};

// The welcome header: the application icon, a title, a message and the tagline.
class BrandWelcome : public QFrame {
    Q_OBJECT
public:
    BrandWelcome(const std::string& title, const std::string& message, AppPreferences& preferences,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The feature symbol beside a section title: "calendar.badge.checkmark" for exactly "bas",
// "doc.text" otherwise.
class FeatureIcon : public QWidget {
    Q_OBJECT
public:
    FeatureIcon(const std::string& name, int size, QWidget* parent = nullptr);
    static std::string symbol(const std::string& name);
    void setName(const std::string& name);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string name_;
    int size_;
};

// The display colour of a tag's colour name: the named colours "green", "orange", "purple",
// "teal", "pink", "indigo" and "red" as written; blue for anything else.
QColor tagTint(const std::string& colorName);
// The name of the colour tagTint gives ("blue" for unknown names).
std::string tagTintName(const std::string& colorName);

// A label in one of the kit's text styles.
QLabel* styledLabel(const std::string& text, TextStyle style, QWidget* parent = nullptr,
                    std::optional<QFont::Weight> weight = std::nullopt);
// Draws a label in the secondary text colour.
void makeSecondary(QLabel* label);
// Fills a rounded rectangle, antialiased, with an optional one-pixel outline.
void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                 std::optional<QColor> stroke = std::nullopt);

}  // namespace wexlet
