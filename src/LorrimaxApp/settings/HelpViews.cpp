/*
 * Shows a tabbed help page and a one-time style notice dialog. The texts, the address checks and
 * the lookup of local pages are free functions without widgets; the page view turns them into
 * panels. Choosing a tab stores its title, marks it in the tab bar and builds a fresh content
 * widget in place of the old one. Buttons open local HTML files and links open web or mail
 * addresses, both through the desktop services object, which the view holds by reference and which
 * must outlive it.
 */
#include "settings/HelpViews.hpp"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "kit/Kit.hpp"
#include "settings/SettingsHub.hpp"

namespace wexlet {

namespace HelpModel {

// These titles are also the keys that content() compares. A title reworded here but not there
// would fall through to the local data section.
const std::vector<std::string>& tabs() {
    static const std::vector<std::string> titles{"Getting started", "Coverage", "Privacy & support"};
    return titles;
}

Content content(const std::string& tab) {
    if (tab == "Getting started") return Content::gettingStarted;
    if (tab == "Coverage") return Content::coverage;
    return Content::localData;
}

// The array's size is part of the type, so adding a step means changing the count here and in the
// header.
const std::array<std::string, 5>& gettingStartedLines() {
    static const std::array<std::string, 5> lines{
        "1. Preview statement columns, dates, potential duplicates and suggested tags before importing.",
        "2. Open Transactions to confirm merchant groups and tag exceptions. Turn off Hide tagged to revisit saved work.",
        "3. Define the workspace by selecting tags, dates, owners, accounts and currency.",
        "4. Review allocations, evidence and unresolved issues in the workspace.",
        "5. Confirm the scope and save an accountant pack or a clearly marked draft.",
    };
    return lines;
}

const std::array<std::string, 5>& coverageLines() {
    static const std::array<std::string, 5> lines{
        "Organise transactions, receipts and accountant handoff packs. No return lodgment or automatic deduction decisions.",
        "BAS: GST-registered, quarterly cash-basis Simpler BAS preparation (G1, 1A, 1B). Other bases and reporting "
        "methods are unsupported.",
        "WFH and car: user-entered estimate ledgers. Annual caps, eligibility and overlapping claims need independent "
        "review. Assets: recordkeeping, not automatic statutory depreciation.",
        "Other countries: local dates, currencies and organisation only. No complete statutory tax engine.",
        "The optional iPhone companion captures receipts. You choose when to export and import the files between devices.",
    };
    return lines;
}

std::string localDataLine() {
    return "Statements, tags, receipts and extracted text stay in your local library. Receipt text recognition runs on "
           "your " +
           SettingsModel::systemName() + " computer. Exports and backups go to the locations you choose.";
}

std::optional<std::string> releaseURL(const ApplicationInfo& info, const std::string& key) {
    const auto value = info.value(key);
    // The type is checked first because reading a string out of another kind of value would fail.
    // A missing key and a value that is not text both count as no address.
    if (!value || !value->is_string()) return std::nullopt;
    const std::string text = value->get<std::string>();
    // Strict mode makes malformed text invalid instead of having QUrl repair it.
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // The scheme is compared as written: QUrl would lower-case "HTTPS".
    if (!url.isValid() || text.rfind("https:", 0) != 0 || url.host().isEmpty()) return std::nullopt;
    // The text is returned as it was written, not in the form QUrl would normalise it to. Text
    // with the right scheme but no host, such as a scheme followed by a bare path, has already
    // been refused.
    return text;
}

std::string supportMail(const ApplicationInfo& info) { return "mailto:" + info.supportEmail(); }

std::optional<std::filesystem::path> helpPage(const std::string& name, const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        // With an error code the check does not throw. A folder that is missing or cannot be read
        // counts as not holding the page, and the search goes on to the next one.
        std::error_code error;
        const auto page = folder / (name + ".html");
        if (std::filesystem::is_regular_file(page, error)) return page;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> helpFolders() {
    // Needs the application object to exist, as Qt derives the folder from it. For a program in
    // /opt/wexlet/bin the result is /opt/wexlet/bin/help and then /opt/wexlet/share/wexlet/help;
    // helpPage() takes the first match, so a page beside the executable wins over an installed
    // one.
    const std::filesystem::path executable = QCoreApplication::applicationDirPath().toStdString();
    return {executable / "help", executable.parent_path() / "share" / "wexlet" / "help"};
}

}  // namespace HelpModel

namespace {

QLabel* line(const std::string& text, QWidget* parent, TextStyle style = TextStyle::body) {
    return styledLabel(text, style, parent);
}

// The "#" target is a placeholder: activation opens the address captured by the handler. The
// address is copied, but the desktop services are held by reference and must outlive the label.
// The title is escaped because the label reads its text as HTML, and it doubles as the accessible
// name so that no markup is read out.
QLabel* link(const QString& title, const std::string& address, DesktopServices& desktop, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(title.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setAccessibleName(title);
    QObject::connect(label, &QLabel::linkActivated, parent, [&desktop, address] { desktop.openURL(address); });
    return label;
}

}  // namespace

LaunchHelpView::LaunchHelpView(DesktopServices& desktop, const ApplicationInfo& info, QWidget* parent)
    : QWidget(parent), desktop_(desktop), info_(info) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // Created without a parent; the scroll area takes ownership in setWidget.
    auto* body = new QWidget;
    layout_ = new QVBoxLayout(body);
    layout_->setContentsMargins(22, 22, 22, 22);
    layout_->setSpacing(18);
    tabs_ = new AccentTabs("Help", AccentTabs::titled(HelpModel::tabs()), body);
    connect(tabs_, &AccentTabs::activated, this, [this](const QString& value) { selectTab(value.toStdString()); });
    layout_->addWidget(tabs_);
    // The stretch keeps short content at the top. The tabs are item 0, and showContent() relies on
    // position 1, between them and this stretch.
    layout_->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    // Comes last because it uses both tabs_ and layout_. It builds the content for the default
    // tab.
    selectTab(tab_);
}

void LaunchHelpView::selectTab(const std::string& tab) {
    tab_ = tab;
    tabs_->setSelection(tab_);
    showContent();
}

void LaunchHelpView::open(const std::string& name) {
    // The folders are searched again at each call. When neither holds the page, nothing is opened
    // and no message appears.
    if (const auto page = HelpModel::helpPage(name, HelpModel::helpFolders())) desktop_.openFile(*page);
}

void LaunchHelpView::showContent() {
    // On the first call there is no old content. Later the old widget leaves the layout first,
    // which frees position 1, and is destroyed once control is back in the event loop.
    if (content_) {
        layout_->removeWidget(content_);
        content_->deleteLater();
    }
    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    switch (HelpModel::content(tab_)) {
        case HelpModel::Content::gettingStarted: {
            auto* panel = new Panel("From statements to accountant handoff", "", holder);
            for (const auto& text : HelpModel::gettingStartedLines()) panel->content()->addWidget(line(text, panel));
            stack->addWidget(panel);
            stack->addWidget(line("Receipts stores supporting files. Plan holds your recurring choices and estimates. "
                                  "Settings → Recovery provides backups and restore.",
                                  holder));
            break;
        }
        case HelpModel::Content::coverage: {
            auto* panel = new Panel("Australia-first organiser", "", holder);
            for (const auto& text : HelpModel::coverageLines()) panel->content()->addWidget(line(text, panel));
            stack->addWidget(panel);
            break;
        }
        case HelpModel::Content::localData: {
            auto* panel = new Panel("Your local data", "", holder);
            QVBoxLayout* items = panel->content();
            items->addWidget(line(HelpModel::localDataLine(), panel));
            auto* privacy = new QPushButton(QStringLiteral("Read privacy information"), panel);
            connect(privacy, &QPushButton::clicked, this, [this] { open("wexlet-privacy"); });
            items->addWidget(privacy, 0, Qt::AlignLeft);
            // The doubled ampersand shows as one; a single one would mark a keyboard shortcut.
            auto* support = new QPushButton(QStringLiteral("Open help && support guide"), panel);
            connect(support, &QPushButton::clicked, this, [this] { open("wexlet-support"); });
            items->addWidget(support, 0, Qt::AlignLeft);
            // The two public links appear only when the application information holds an
            // acceptable address, so a build without them shows no dead links. The mail link below
            // does not depend on that check.
            if (const auto address = HelpModel::releaseURL(info_, "WexletPrivacyURL"))
                items->addWidget(link(QStringLiteral("Public privacy policy"), *address, desktop_, panel));
            if (const auto address = HelpModel::releaseURL(info_, "WexletSupportURL"))
                items->addWidget(link(QStringLiteral("Contact support"), *address, desktop_, panel));
            items->addWidget(link(QStringLiteral("Email wexlet support"), HelpModel::supportMail(info_), desktop_, panel));
            QLabel* publisher = line(info_.publisher(), panel, TextStyle::caption);
            makeSecondary(publisher);
            items->addWidget(publisher);
            items->addWidget(line("Reset removes the app’s library and preferences. It is not a secure wipe. Exported "
                                  "files and external backups remain where you saved them.",
                                  panel, TextStyle::caption));
            stack->addWidget(panel);
            break;
        }
    }
    content_ = holder;
    // Position 1 is right both times: at first the layout holds tabs and stretch, and on a later
    // call the removal above has brought it back to those two.
    layout_->insertWidget(1, content_);
}

ReleaseNoticeView::ReleaseNoticeView(QWidget* window) : QDialog(window) {
    setObjectName(QStringLiteral("ReleaseNotice"));
    setWindowTitle(QStringLiteral("wexlet"));
    // Blocks the window it belongs to while it is open, not the application's other windows.
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself once closed, so it must be created with new, and a pointer to it
    // must not be used after "Continue".
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(520);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(18);
    stack->addWidget(styledLabel("What’s new in wexlet", TextStyle::title2, this, QFont::Bold));
    stack->addWidget(styledLabel("Start in Overview to see your next steps. Use the sidebar to move from statement "
                                 "imports and transaction review to receipts, workspaces and reports.",
                                 TextStyle::body, this));
    stack->addWidget(styledLabel("Your transactions and tagging history are kept. Run setup again anytime in Settings → "
                                 "Profile.",
                                 TextStyle::body, this));
    QLabel* rules = styledLabel("App updates do not automatically fetch new tax rules. Settings shows the bundled "
                                "coverage and links to current official guidance.",
                                TextStyle::callout, this);
    makeSecondary(rules);
    stack->addWidget(rules);
    auto* proceed = new QPushButton(QStringLiteral("Continue"), this);
    proceed->setDefault(true);
    proceed->setAutoDefault(true);
    connect(proceed, &QPushButton::clicked, this, &QDialog::accept);
    stack->addWidget(proceed, 0, Qt::AlignLeft);
}

}  // namespace wexlet
