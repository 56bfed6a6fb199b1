/*
 * Builds the screen for backing up a library and rolling it back, and keeps its two changing parts
 * in step with the Store. The constructor lays out the fixed widgets once, ties the buttons to
 * Store operations, subscribes to the Store's signals and then draws the first state. After that,
 * renderBackups decides which backup to show and keeps it in shownLatest_, while renderPoints
 * rebuilds the recovery point rows from nothing. The button handlers redraw nothing themselves:
 * new state comes back through storeSignals.
 */
#include "recovery/RecoveryView.hpp"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "LorrimaxStore/LibraryPaths.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"

namespace wexlet {

namespace RecoveryModel {

// Joining an empty last component is what leaves the separator at the end: a root of "/a/lib"
// gives "/a/lib/", the backups folder's name and one more "/".
std::string defaultBackupFolder(const std::filesystem::path& root) {
    return (root / LibraryPaths::backups / "").string();
}

// Empty only when both candidates are empty. The path is passed on as given, with no look at the
// disk.
std::optional<std::filesystem::path> latestBackup(const std::optional<std::filesystem::path>& lastBackupURL,
                                                  const std::optional<std::filesystem::path>& latestLocal) {
    return lastBackupURL ? lastBackupURL : latestLocal;
}

std::string latestBackupLine(const std::filesystem::path& folder) { return "Latest backup: " + folder.string(); }

}  // namespace RecoveryModel

namespace {

QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The multiplication comes before the cast, so a fraction of a second survives to the millisecond:
// 1.5 becomes 1500.
QDateTime localTime(Date date) {
    return QDateTime::fromMSecsSinceEpoch(std::int64_t(date.unixSeconds() * 1000.0));
}

}  // namespace

RecoveryView::RecoveryView(LibraryEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    // The helper returns the layout; the widget it is installed on becomes the parent of the
    // labels and buttons below.
    auto* stack = scrollingColumn(this);
    QWidget* body = stack->parentWidget();
    stack->setSpacing(16);

    auto* introduction = styledLabel(RecoveryModel::introduction, TextStyle::body, body);
    introduction->setWordWrap(true);
    makeSecondary(introduction);
    stack->addWidget(introduction);

    auto* actions = new QHBoxLayout;
    auto* backup = new QPushButton(QStringLiteral("Create backup"), body);
    auto* restore = new QPushButton(QStringLiteral("Restore backup…"), body);
    actions->addWidget(backup);
    actions->addWidget(restore);
    actions->addStretch(1);
    stack->addLayout(actions);
    connect(backup, &QPushButton::clicked, this, [this] { environment_.store.backup(); });
    connect(restore, &QPushButton::clicked, this, [this] { environment_.store.chooseBackupRestore(); });

    auto* backups = new QVBoxLayout;
    backups->setSpacing(8);
    backups->addWidget(styledLabel("Default backup folder", TextStyle::headline, body));
    backups->addWidget(
        selectable(styledLabel(RecoveryModel::defaultBackupFolder(environment_.store.root()), TextStyle::caption, body)));
    latest_ = selectable(styledLabel("", TextStyle::callout, body));
    backups->addWidget(latest_);
    latestActions_ = new QWidget(body);
    auto* latestRow = new QHBoxLayout(latestActions_);
    latestRow->setContentsMargins(0, 0, 0, 0);
    reveal_ = new QPushButton(QStringLiteral("Show in File Manager"), latestActions_);
    auto* elsewhere = new QPushButton(QStringLiteral("Save a copy elsewhere…"), latestActions_);
    latestRow->addWidget(reveal_);
    latestRow->addWidget(elsewhere);
    latestRow->addStretch(1);
    backups->addWidget(latestActions_);
    // The path is read at the moment of the click, not captured here, so the button follows
    // whatever renderBackups stored last. The test keeps an empty optional from being
    // dereferenced.
    connect(reveal_, &QPushButton::clicked, this, [this] {
        if (shownLatest_) environment_.desktop.reveal(*shownLatest_);
    });
    connect(elsewhere, &QPushButton::clicked, this, [this] { environment_.store.saveBackupElsewhere(); });
    auto* note = styledLabel(RecoveryModel::backupsNote, TextStyle::caption, body);
    note->setWordWrap(true);
    makeSecondary(note);
    backups->addWidget(note);
    stack->addLayout(backups);

    // The rows have a layout of their own, so renderPoints can empty it without touching the note
    // below.
    points_ = new QVBoxLayout;
    points_->setSpacing(6);
    stack->addLayout(points_);
    auto* pointsNote = styledLabel(RecoveryModel::pointsNote, TextStyle::caption, body);
    pointsNote->setWordWrap(true);
    makeSecondary(pointsNote);
    stack->addWidget(pointsNote);
    stack->addStretch(1);

    connect(&environment_.storeSignals, &StoreSignals::lastBackupURLChanged, this, &RecoveryView::renderBackups);
    connect(&environment_.storeSignals, &StoreSignals::resetRevisionChanged, this, &RecoveryView::renderBackups);
    connect(&environment_.storeSignals, &StoreSignals::recoveryRevisionChanged, this, &RecoveryView::renderPoints);
    // The signals report later changes only, so the first state has to be drawn by hand.
    renderBackups();
    renderPoints();
}

// isHidden asks whether the label itself was hidden, so the text is also reported while the window
// is not on screen yet.
QString RecoveryView::latestBackupText() const { return latest_->isHidden() ? QString() : latest_->text(); }

void RecoveryView::renderBackups() {
    shownLatest_ = RecoveryModel::latestBackup(environment_.store.lastBackupURL(), environment_.store.latestLocalBackup());
    latest_->setVisible(shownLatest_.has_value());
    latestActions_->setVisible(shownLatest_.has_value());
    latest_->setText(shownLatest_ ? qs(RecoveryModel::latestBackupLine(*shownLatest_)) : QString());
}

void RecoveryView::renderPoints() {
    // Taking an item out of a layout frees neither the item nor its widget, so both are deleted.
    // The row's button dies with the row, which is why restoreButtons_ must be cleared as well.
    while (QLayoutItem* item = points_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    restoreButtons_.clear();
    const QLocale locale;
    for (const RecoveryPoint& point : environment_.store.recoveryPoints()) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const QDateTime when = localTime(point.date);
        line->addWidget(styledLabel(locale.toString(when.date(), QLocale::ShortFormat).toStdString(), TextStyle::body, row));
        line->addWidget(styledLabel(locale.toString(when.time(), QLocale::ShortFormat).toStdString(), TextStyle::body, row));
        line->addStretch(1);
        // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
        auto* review = new QPushButton(QStringLiteral("Review && restore…"), row);
        line->addWidget(review);
        // The handler outlives this loop, so it keeps its own copy of the path. The library root
        // is looked up only when the button is pressed.
        const std::filesystem::path url = point.url;
        connect(review, &QPushButton::clicked, this,
                [this, url] { environment_.store.restore(url, environment_.store.root(), true); });
        restoreButtons_.push_back(review);
        points_->addWidget(row);
    }
}

}  // namespace wexlet
