/*
 * Shows a library's start-up as one of three stacked pages: a busy indicator, a recovery page, or
 * the library's content. StartupView subscribes to the start-up controller and redraws on each
 * notification, choosing the page from whether a store or a failure text exists. Once a store is
 * there, a ContentHost wraps it and replaces its ContentView when the store's reset revision
 * changes. Both classes put work off to the event loop, the one to begin opening and the other to
 * rebuild, with a flag so that only one call is queued at a time. Both drop their subscription on
 * destruction, because the callbacks hold a raw this.
 */
#include "shell/StartupView.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "shell/ContentView.hpp"
#include "kit/Kit.hpp"

namespace wexlet {

// The store and the services are kept as references, so both have to outlive this widget.
ContentHost::ContentHost(Store& store, const WindowServices& services, QWidget* parent)
    : QWidget(parent), store_(store), services_(services) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    subscription_ = store_.subscribe([this](StoreProperty property) {
        // The reset runs inside a screen of the content being replaced: rebuild afterwards.
        if (property == StoreProperty::resetRevision && !rebuildQueued_) {
            // Several notifications before the event loop runs lead to one rebuild. Giving the
            // timer this as its context also cancels the call if the host is destroyed first.
            rebuildQueued_ = true;
            QTimer::singleShot(0, this, &ContentHost::rebuild);
        }
    });
    // Builds the first content at once, since content_ is still null and the revision test cannot
    // return early.
    rebuild();
}

ContentHost::~ContentHost() { store_.unsubscribe(subscription_); }

void ContentHost::rebuild() {
    // Cleared before the early return below, otherwise a reset that needed no rebuild would block
    // later ones from being queued.
    rebuildQueued_ = false;
    // If the revision went from 4 to 6 before the timer fired, one rebuild records 6, and a
    // further call with 6 returns here.
    if (content_ && shownRevision_ == store_.resetRevision()) return;
    if (content_) {
        layout()->removeWidget(content_);
        // deleteLater only takes effect back in the event loop, so the old content is hidden now
        // to keep it from showing beside the new one.
        content_->hide();
        content_->deleteLater();
    }
    shownRevision_ = store_.resetRevision();
    content_ = new ContentView(store_, services_.preferences, services_.desktop, services_.info, services_.arguments,
                               "Dashboard", this);
    layout()->addWidget(content_);
}

namespace StartupModel {

Shown shown(bool hasStore, const std::optional<std::string>& failure) {
    if (hasStore) return Shown::content;
    if (failure) return Shown::recovery;
    return Shown::opening;
}

}  // namespace StartupModel

namespace {

QWidget* progressPage(const char* text, QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->addStretch(1);
    auto* bar = new QProgressBar(page);
    // A range of 0 to 0 makes Qt draw a moving busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(240);
    bar->setTextVisible(false);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    auto* label = styledLabel(text, TextStyle::body, page);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

}  // namespace

StartupView::StartupView(StartupController& startup, const WindowServices& services, QWidget* parent)
    : QWidget(parent), startup_(startup), services_(services) {
    // The indicator and recovery pages are made once and must exist before the first render, which
    // switches between them. The content page is added by render when there is a store.
    stack_ = new QStackedLayout(this);
    opening_ = progressPage(StartupModel::openingText, this);
    recovery_ = buildRecovery();
    stack_->addWidget(opening_);
    stack_->addWidget(recovery_);
    subscription_ = startup_.subscribe([this](StartupProperty) { render(); });
    // The subscription reports later changes only, so this call picks up whatever state the
    // controller has already reached.
    render();
}

StartupView::~StartupView() { startup_.unsubscribe(subscription_); }

QWidget* StartupView::buildRecovery() {
    auto* page = new QWidget(this);
    auto* centre = new QHBoxLayout(page);
    auto* column = new QWidget(page);
    column->setMaximumWidth(850);
    centre->addStretch(1);
    // A stretch of 100 against 1 on each side gives the column nearly all the width until it
    // reaches 850 pixels; beyond that the side spaces grow evenly and keep it centred.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(40, 40, 40, 40);
    stack->setSpacing(20);
    stack->addWidget(styledLabel(StartupModel::recoveryTitle, TextStyle::largeTitle, column, QFont::Bold));
    auto* text = styledLabel(StartupModel::recoveryText, TextStyle::body, column);
    text->setWordWrap(true);
    stack->addWidget(text);

    detailsToggle_ = new QToolButton(column);
    detailsToggle_->setText(QString::fromUtf8(StartupModel::detailsLabel));
    detailsToggle_->setCheckable(true);
    detailsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsToggle_->setArrowType(Qt::RightArrow);
    detailsToggle_->setAutoRaise(true);
    stack->addWidget(detailsToggle_);
    // Starts empty and hidden; render fills in the failure text, and the toggle only shows or
    // hides it.
    details_ = styledLabel("", TextStyle::body, column);
    details_->setWordWrap(true);
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    details_->hide();
    stack->addWidget(details_);
    connect(detailsToggle_, &QToolButton::toggled, this, [this](bool open) {
        detailsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        details_->setVisible(open);
    });

    auto* row = new QHBoxLayout;
    const std::pair<const char*, void (StartupView::*)()> actions[] = {
        {"Try again", &StartupView::tryAgain},
        {"Restore backup…", &StartupView::restoreBackup},
        {"Show library folder", &StartupView::showLibraryFolder},
        {"Save diagnostics…", &StartupView::saveDiagnostics},
    };
    for (const auto& [title, action] : actions) {
        auto* button = new QPushButton(QString::fromUtf8(title), column);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
        recoveryButtons_.push_back(button);
    }
    // Index 1 is "Restore backup…" in the table above, so reordering the table would move the
    // default button to another action.
    recoveryButtons_[1]->setDefault(true);
    // Only a remembered recovered library can stand between the user and the default one.
    defaultLibrary_ = new QPushButton(QString::fromUtf8(StartupModel::defaultLibraryTitle), column);
    connect(defaultLibrary_, &QPushButton::clicked, this, &StartupView::openDefaultLibrary);
    row->addWidget(defaultLibrary_);
    row->addStretch(1);
    stack->addLayout(row);
    auto* note = styledLabel(StartupModel::recoveryNote, TextStyle::caption, column);
    note->setWordWrap(true);
    makeSecondary(note);
    stack->addWidget(note);
    stack->addStretch(1);
    return page;
}

void StartupView::render() {
    shown_ = StartupModel::shown(startup_.store() != nullptr, startup_.failure());
    switch (shown_) {
        case StartupModel::Shown::content:
            // Notifications about the same store keep the existing host, so open screens and their
            // state survive. Only a different Store object leads to a new host.
            if (!host_ || &host_->store() != startup_.store()) {
                if (host_) {
                    stack_->removeWidget(host_);
                    host_->deleteLater();
                }
                host_ = new ContentHost(*startup_.store(), services_, this);
                stack_->addWidget(host_);
            }
            stack_->setCurrentWidget(host_);
            break;
        case StartupModel::Shown::recovery:
            // The failure can be dereferenced because StartupModel::shown picks recovery only when
            // it has a value.
            details_->setText(QString::fromStdString(*startup_.failure()));
            defaultLibrary_->setVisible(startup_.remembersLibrary());
            stack_->setCurrentWidget(recovery_);
            break;
        case StartupModel::Shown::opening:
            stack_->setCurrentWidget(opening_);
            // The indicator starts the opening once it is on screen; a second call while one
            // runs returns at once.
            if (!openQueued_) {
                openQueued_ = true;
                QTimer::singleShot(0, this, [this] {
                    // Cleared before opening, so a later return to the indicator can queue another
                    // attempt. Store and failure are tested again because either may have arrived
                    // between queueing and firing.
                    openQueued_ = false;
                    if (!startup_.store() && !startup_.failure()) startup_.open();
                });
            }
            break;
    }
}

// The actions only forward and never call render; the page changes when the controller notifies
// its subscribers.
void StartupView::tryAgain() { startup_.open(); }
void StartupView::restoreBackup() { startup_.restoreBackup(); }
void StartupView::showLibraryFolder() { services_.desktop.openFolder(startup_.root()); }
void StartupView::saveDiagnostics() { startup_.diagnostics(); }
void StartupView::openDefaultLibrary() { startup_.openDefaultLibrary(); }

}  // namespace wexlet
