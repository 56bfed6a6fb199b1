// The kit's pictures: the application icon, the mascot artwork of the pages, the welcome
// header and the feature symbol. The artwork is SVG in the application's resources.
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <map>
#include <memory>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "platform/SymbolIcons.hpp"

#include "platform/ApplicationInfo.hpp"

namespace wexlet {

namespace {

// The icon's renderer, loaded at most once per process; null when the resource is unreadable.
QSvgRenderer* iconRenderer() {
    // The lambda runs on the first call, and its result is kept either way. A failed load leaves
    // null here, so later calls return null without reading the resource again.
    static const std::unique_ptr<QSvgRenderer> renderer = [] {
        ensureResources();
        auto loaded = std::make_unique<QSvgRenderer>(QStringLiteral(":/wexlet/wexlet-icon.svg"));
        return loaded->isValid() ? std::move(loaded) : nullptr;
    }();
    return renderer.get();
}

// Finds a picture's renderer by name, loading it on first use. try_emplace stores a null entry
// before the load, and an invalid file leaves it null, so a missing picture is tried once. The map
// keeps ownership and callers borrow the pointer. It is changed without a lock, so calls must stay
// on one thread.
QSvgRenderer* artworkRenderer(const std::string& name) {
    static std::map<std::string, std::unique_ptr<QSvgRenderer>> renderers;
    auto [it, inserted] = renderers.try_emplace(name);
    if (inserted) {
        ensureResources();
        auto loaded = std::make_unique<QSvgRenderer>(QStringLiteral(":/wexlet/brisko/%1.svg").arg(qs(name)));
        if (loaded->isValid()) it->second = std::move(loaded);
    }
    return it->second.get();
}

// The rectangle of a picture of the given aspect fitted into a frame, centred.
QRectF fitted(QSizeF picture, const QRectF& frame) {
    // A picture without width or height has no aspect to keep, so it gets the whole frame.
    if (picture.isEmpty()) return frame;
    // A 100 by 50 picture in an 80 by 68 frame becomes 80 by 40, and its top left corner lands at
    // (0, 14).
    picture.scale(frame.size(), Qt::KeepAspectRatio);
    return QRectF(frame.center() - QPointF(picture.width() / 2, picture.height() / 2), picture);
}

}  // namespace

ProductAppIcon::ProductAppIcon(int size, AppPreferences& preferences, QWidget* parent)
    : QWidget(parent), size_(size), preferences_(preferences) {
    setFixedSize(size, size);
    // An empty key is handled like a change of this preference. Passing this as the context ends
    // the connection when the icon is destroyed.
    connect(&preferences_, &AppPreferences::changed, this, [this](const QString& key) {
        if (key.isEmpty() || key == QLatin1String(PreferenceKeys::showBriskoCharacters.key)) follow();
    });
    // The signal reports later changes, so the starting visibility has to be set here.
    follow();
}

bool ProductAppIcon::imageAvailable() { return iconRenderer() != nullptr; }

// The preference is read first, so while it is off this call doesn't load the icon. A hidden
// widget normally gives up its place in a layout, which lets the text beside it move over.
void ProductAppIcon::follow() {
    setVisible(PreferenceKeys::showBriskoCharacters.read(preferences_) && imageAvailable());
}

void ProductAppIcon::paintEvent(QPaintEvent*) {
    QSvgRenderer* renderer = iconRenderer();
    if (!renderer) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, size_, size_);
    const QRectF picture = fitted(renderer->defaultSize(), frame);
    QPainterPath clip;
    // The corner radius follows the widget's size, not the fitted picture's: at size 52 it is
    // 11.44 pixels. The clip must be set before the render call, as it affects only what is drawn
    // afterwards.
    clip.addRoundedRect(picture, 0.22 * size_, 0.22 * size_);
    painter.setClipPath(clip);
    renderer->render(&painter, picture);
}

// The preferences are held by reference and read again on each page change, so they must outlive
// this widget.
SectionBrisko::SectionBrisko(const std::string& page, AppPreferences& preferences, QWidget* parent)
    : QWidget(parent), page_(page), preferences_(preferences) {
    setFixedSize(80, 68);
    setAccessibleName(QString());
    connect(&preferences_, &AppPreferences::changed, this, [this](const QString& key) {
        if (key.isEmpty() || key == QLatin1String(PreferenceKeys::showBriskoCharacters.key)) follow();
    });
    follow();
}

// Page names must match exactly, including case. "Plan" gives "brisko-planning", which
// artworkRenderer turns into a resource path; an unlisted page gives no name, and drawing() then
// keeps the widget hidden.
std::optional<std::string> SectionBrisko::artwork(const std::string& page) {
    static const std::map<std::string, std::string> artworkByPage{
        {"Dashboard", "brisko-celebration"}, {"Import", "brisko-phone"},    {"Transactions", "brisko-checklist"},
        {"Receipts", "brisko-receipts"},     {"Workspaces", "brisko-organise"}, {"Tax & BAS", "brisko-tax"},
        {"Reports", "brisko-progress"},      {"Plan", "brisko-planning"},   {"Settings", "brisko-mascot"},
    };
    const auto it = artworkByPage.find(page);
    if (it == artworkByPage.end()) return std::nullopt;
    return it->second;
}

void SectionBrisko::setPage(const std::string& page) {
    page_ = page;
    follow();
    // Needed when the old and the new page both have a picture: the widget is visible already, so
    // follow() changes nothing and wouldn't cause a repaint.
    update();
}

// The order of the tests matters: the name is checked before it is dereferenced, and no artwork is
// loaded while the preference is off.
bool SectionBrisko::drawing() const {
    const auto name = artwork(page_);
    return PreferenceKeys::showBriskoCharacters.read(preferences_) && name && artworkRenderer(*name);
}

void SectionBrisko::follow() { setVisible(drawing()); }

void SectionBrisko::paintEvent(QPaintEvent*) {
    const auto name = artwork(page_);
    if (!name) return;
    QSvgRenderer* renderer = artworkRenderer(*name);
    if (!renderer) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer->render(&painter, fitted(renderer->defaultSize(), QRectF(rect())));
}

BrandWelcome::BrandWelcome(const std::string& title, const std::string& message, AppPreferences& preferences,
                           QWidget* parent)
    : QFrame(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);
    // The icon has stretch 0 and a fixed size, while the texts have stretch 1 and take the
    // remaining width.
    row->addWidget(new ProductAppIcon(52, preferences, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(styledLabel(title, TextStyle::title2, this, QFont::DemiBold));
    QLabel* messageLabel = styledLabel(message, TextStyle::body, this);
    makeSecondary(messageLabel);
    texts->addWidget(messageLabel);
    QLabel* tagline = styledLabel("Less paperwork. More clarity.", TextStyle::callout, this);
    makeSecondary(tagline);
    texts->addWidget(tagline);
    row->addLayout(texts, 1);
}

void BrandWelcome::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    // The colour is fetched during the paint, so a change of scheme shows on the next repaint.
    painter.fillPath(path, BrandTheme::surface());
}

FeatureIcon::FeatureIcon(const std::string& name, int size, QWidget* parent) : QWidget(parent), name_(name), size_(size) {
    setFixedSize(size, size);
}

// Only the exact name "bas" selects the calendar; other names, including an empty one, fall back
// to the document.
std::string FeatureIcon::symbol(const std::string& name) {
    return name == "bas" ? "calendar.badge.checkmark" : "doc.text";
}

void FeatureIcon::setName(const std::string& name) {
    name_ = name;
    update();
}

void FeatureIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The conversion drops the fraction: a size of 30 gives a glyph of 22 and a margin of 4 on the
    // left and top.
    const int glyph = int(0.75 * size_);
    const QPixmap pixmap = SymbolIcons::pixmap(symbol(name_), glyph, palette().color(QPalette::WindowText), devicePixelRatioF());
    painter.drawPixmap(QPoint((size_ - glyph) / 2, (size_ - glyph) / 2), pixmap);
}

QColor tagTint(const std::string& colorName) {
    static const std::map<std::string, QColor> tints{
        {"green", QColor(52, 199, 89)},  {"orange", QColor(255, 149, 0)}, {"purple", QColor(175, 82, 222)},
        {"teal", QColor(48, 176, 199)},  {"pink", QColor(255, 45, 85)},   {"indigo", QColor(88, 86, 214)},
        {"red", QColor(255, 59, 48)},    {"blue", QColor(0, 122, 255)},
    };
    // at() throws for a missing key, but tagTintName returns only the eight names in this map. A
    // name added there needs an entry here too.
    return tints.at(tagTintName(colorName));
}

// "blue" is not in the list because it is the fallback, which also catches unknown names and
// different case: "Red" gives "blue".
std::string tagTintName(const std::string& colorName) {
    for (const char* name : {"green", "orange", "purple", "teal", "pink", "indigo", "red"})
        if (colorName == name) return name;
    return "blue";
}

}  // namespace wexlet
