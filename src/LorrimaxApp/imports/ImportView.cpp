/*
 * Builds a sheet that loads statement files, lets the user give each an owner, a source and a
 * column mapping, and hands the result to a tag review. Handlers change state_ and then call
 * render(), which redraws the widgets from it with signals blocked where a redraw would look like
 * user input. Reading and converting run on the store's executor over captured copies; their
 * callbacks check that the view still exists before they write back. Conversions started by
 * rebuild() or rebuildAll() are also matched by file id and version, so an edit made meanwhile
 * wins over a late result.
 */
#include "imports/ImportView.hpp"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "imports/ImportTagReview.hpp"
#include "imports/ImportWizardModel.hpp"
#include "kit/Kit.hpp"
#include "kit/SectionStepGuide.hpp"
#include "platform/SymbolIcons.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"
#include "LorrimaxCore/formats/StatementCells.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace Model = ImportWizardModel;

// The first 50 converted rows of the selected file.
class PreviewRowsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Limits the table, not the file: 12 converted rows give 12 table rows, 3000 give 50. The
    // counts next to the table come from the whole preview.
    static constexpr std::size_t shown = 50;

    // Takes the row pointers of the first rows into a list of its own, so the table does not
    // depend on the caller's list staying in place. An empty list, as mappingChanged() leaves
    // behind, simply empties the table.
    void setRows(const RecordList<Transaction>& rows) {
        beginResetModel();
        rows_ = RecordList<Transaction>();
        for (std::size_t i = 0; i < std::min(shown, rows.size()); ++i) rows_.push_back(rows.pointer(i));
        endResetModel();
    }
    // A valid parent means a view is asking for children of a cell. A flat table has none, so both
    // counts must be 0 there.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // These titles and the cases in data() must keep the same column order, and their number
        // must match columnCount().
        static const char* titles[] = {"Date", "Description", "Amount", "Account"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return QString::fromUtf8(titles[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // The row is not checked against the list. This relies on views asking only for rows below
        // rowCount(), which holds as long as rows_ changes only inside a model reset.
        const Transaction& row = rows_[static_cast<std::size_t>(index.row())];
        if (role == Qt::TextAlignmentRole && index.column() == 2)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (index.column()) {
            case 0: return qs(Day::formatter("yyyy-MM-dd").format(row.source.date));
            case 1: return qs(row.source.description);
            // The amount is formatted with the row's own currency, so one file can show rows in
            // different currencies.
            case 2: return qs(Money::currency(row.source.amount, row.currency));
            default: return qs(row.source.account);
        }
    }

private:
    RecordList<Transaction> rows_;
};

// The file's first rows from its heading row on, each heading with the role detected for it;
// cells of the mapped date and amount columns that do not read as such are marked.
class RawRowsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Counts the rows shown after the heading row. Rows up to and including the heading row are
    // skipped by firstRow().
    static constexpr std::size_t shown = 6;

    // Replaces what the table shows; null empties it. The order matters: held_ is filled first,
    // preview_ is then pointed at it, and only after that can firstRow() be used to measure the
    // columns.
    void setPreview(const ImportPreview* file) {
        beginResetModel();
        // A copy shares the file's rows; the wizard's list may move its previews meanwhile.
        held_ = file ? std::optional<ImportPreview>(*file) : std::nullopt;
        const ImportPreview* preview = held_ ? &*held_ : nullptr;
        preview_ = preview;
        // Detection runs on at most the first 30 rows: a file of 12 rows passes 12, one of 5000
        // passes 30. The result feeds only the headings, so they keep showing the detected role
        // even after the user has mapped a column differently.
        detected_ = preview ? ColumnMapping::detect(std::vector<std::vector<std::string>>(
                                  preview->rows->begin(),
                                  preview->rows->begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(30, preview->rows->size()))))
                            : ColumnMapping{};
        // The width is that of the longest row from the top of the file to the last row shown.
        // With headerRow 2, firstRow() is 3 and rows 0 to 8 are measured; if one of them has 7
        // cells and the rest 5, the table gets 7 columns.
        columns_ = 0;
        if (preview)
            for (std::size_t i = 0; i < std::min(preview->rows->size(), firstRow() + shown); ++i)
                columns_ = std::max(columns_, (*preview->rows)[i].size());
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() || !preview_) return 0;
        const std::size_t first = firstRow();
        const std::size_t rows = preview_->rows->size();
        // The comparison comes before the subtraction because both values are unsigned and would
        // wrap. With headerRow 2 and 5 rows in the file, first is 3 and 2 rows are shown; with 3
        // rows in the file, none.
        return first >= rows ? 0 : static_cast<int>(std::min(shown, rows - first));
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || !preview_) return {};
        // Row headings give the position in the file counted from one. With headerRow 0 the first
        // row shown is index 1 and is labelled 1 + 0 + 1 = 2.
        if (orientation == Qt::Vertical) return static_cast<int>(firstRow()) + section + 1;
        const std::string role_ = Model::detectedRole(detected_, section);
        // Columns are also counted from one, so section 2 reads "3", followed by a colon and the
        // role if one was detected.
        return qs(std::to_string(section + 1) + (role_.empty() ? "" : ": " + role_));
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !preview_) return {};
        const auto& row = (*preview_->rows)[firstRow() + static_cast<std::size_t>(index.row())];
        const auto column = static_cast<std::size_t>(index.column());
        // Rows may be shorter than the widest one. A missing cell is treated as empty text and
        // still goes through reads(), so a row that ends before the mapped amount column is marked
        // there.
        const std::string text = column < row.size() ? row[column] : std::string();
        if (role == Qt::DisplayRole) return qs(text);
        if (role == Qt::ForegroundRole && !reads(text, index.column())) return BrandTheme::warning();
        if (role == Qt::ToolTipRole && !reads(text, index.column()))
            return QStringLiteral("This cell does not read as a date, an amount or a debit or credit.");
        return {};
    }
    // True when a cell of a mapped date, amount or direction column reads as one (other cells
    // always do).
    bool reads(const std::string& raw, std::int64_t column) const {
        // The marks follow the preview's current mapping, while the headings follow detected_.
        // preview_ is not checked here; data() does that before it calls.
        const ColumnMapping& m = preview_->mapping;
        const std::string text = trimmed(raw);
        if (column == m.date || column == m.postingDate) {
            // A date is tried in three ways, from strict to loose: the general parser, the format
            // chosen for the file, and last a plain number.
            if (Day::parse(text)) return true;
            if (!preview_->dateFormat.empty() && LocalFormatting::parseDate(text, preview_->dateFormat)) return true;
            // Text made only of digits and dots passes as a date, so "45123.5" is not marked but
            // "n/a" is. The test for empty text is needed because all_of is true for an empty
            // range.
            return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
        }
        if (column == m.amount || column == m.debit || column == m.credit) {
            // An empty cell is accepted in a debit or credit column, where a row may fill just one
            // of the two, but it is marked in the single amount column.
            if (text.empty()) return column != m.amount;
            try {
                // Only the outcome counts here, not the value: an AppError means the text is no
                // amount. Any other exception type would pass through to the view.
                StatementCells::amount(text);
                return true;
            } catch (const AppError&) {
                return false;
            }
        }
        // This test comes after the date and amount tests, so a column mapped to several roles is
        // judged by the first that matches.
        if (column == m.directionColumn()) return StatementCells::direction(text).has_value();
        return true;
    }

private:
    // Strips blanks, tabs and line ends at both ends: for "  12.50\r\n" first is 2, the last kept
    // character is at 6, and the length is 6 - 2 + 1 = 5. Text of blanks alone returns early, as
    // substr() would throw for a start of npos.
    static std::string trimmed(const std::string& text) {
        const auto first = text.find_first_not_of(" \t\r\n");
        if (first == std::string::npos) return {};
        return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    }
    // Data rows start after the heading row.
    std::size_t firstRow() const {
        // headerRow counts from zero and is negative when there is no heading row: 0 gives 1, 4
        // gives 5, and -1 gives 0, so that the data starts at the top of the file.
        return preview_ && preview_->mapping.headerRow >= 0 ? static_cast<std::size_t>(preview_->mapping.headerRow) + 1 : 0;
    }
    // Owns the preview that preview_ points into, so the two must be set together.
    std::optional<ImportPreview> held_;
    // Null, or the address of the value inside held_. The model's public overrides test it before
    // they reach the file's rows.
    const ImportPreview* preview_ = nullptr;
    ColumnMapping detected_;
    std::size_t columns_ = 0;
};

namespace {

// The drop area shown before any file is loaded.
class DropArea final : public QWidget {
public:
    // Only a picture and a caption. It does not accept drops itself, so a drag over it goes on to
    // the sheet, which does.
    explicit DropArea(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setSpacing(15);
        column->addStretch(1);
        auto* icon = new QLabel(this);
        icon->setPixmap(SymbolIcons::pixmap("tray.and.arrow.down", 46, BrandTheme::accent(), devicePixelRatioF()));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto* text = styledLabel("Drag files here", TextStyle::title2, this);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        column->addStretch(1);
        setMinimumHeight(220);
    }

protected:
    // The tint is painted by the parent before its children, so the icon and caption appear on top
    // of it.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(BrandTheme::withOpacity(BrandTheme::accent(), 0.04));
        painter.drawRoundedRect(rect(), 12, 12);
    }
};

// The mapping panel's light grey card.
class TintedBox final : public QFrame {
public:
    explicit TintedBox(QWidget* parent) : QFrame(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The product gives an opacity of 0.1.
        painter.setBrush(BrandTheme::withOpacity(Qt::gray, 0.04 * 2.5));
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// Passes the label through, so it can be created, tinted and stored in one expression.
QLabel* orange(QLabel* label) { return tinted(label, BrandTheme::warning()); }

// Rebuilds a picker and selects the given id. Each item carries its id as text, with empty text
// for the option without an id, and chosen() turns that back. With the options none, A and B,
// selecting B gives index 2; an id that is no longer offered falls back to index 0.
void fill(QComboBox* box, const std::vector<Model::ChoiceOption>& options, const std::optional<UUID>& selected) {
    const QSignalBlocker quiet(box);
    box->clear();
    int current = 0;
    for (std::size_t i = 0; i < options.size(); ++i) {
        box->addItem(qs(options[i].label), options[i].id ? qs(options[i].id->text()) : QString());
        // Two empty optionals compare equal, so a file without an id selects the option without an
        // id.
        if (options[i].id == selected) current = static_cast<int>(i);
    }
    box->setCurrentIndex(current);
}

// Reads back what fill() stored. Empty text means no id, and a picker with nothing selected gives
// the same result.
std::optional<UUID> chosen(QComboBox* box) {
    const QString text = box->currentData().toString();
    if (text.isEmpty()) return std::nullopt;
    return UUID::parse(text.toStdString());
}

}  // namespace

// One load run: the files still to read, in the given order.
struct ImportView::LoadRun {
    // The run is held by a shared pointer that each callback passes on to the next, so it lives
    // until the last file has been handled or the chain is dropped.
    std::vector<std::filesystem::path> urls;
    // Index of the next file to start, already moved past the one being read.
    std::size_t next = 0;
};

// The layout is built before the signals are connected and before the first render(), since both
// paths reach straight for the widgets.
ImportView::ImportView(LibraryEnvironment& environment, QWidget* window)
    : Sheet(window, QStringLiteral("importing")), environment_(environment), totalsTask_(this, environment.store) {
    setAcceptDrops(true);
    buildLayout();
    // A change in the library can alter the owners and sources on offer and the rows counted in
    // the totals, so both are refreshed. The files themselves are not converted again here.
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, [this] {
        render();
        refreshTotals();
    });
    connect(&environment_.guide, &GuideNavigation::requestChanged, this, &ImportView::followGuide);
    resize(1000, 860);
    render();
}

// The executor callbacks test whether alive_ has expired, not the value written here, so it is the
// end of the member itself that stops them.
ImportView::~ImportView() { *alive_ = false; }

void ImportView::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(18);

    auto* header = new QHBoxLayout;
    QLabel* title = styledLabel("Import bank statements", TextStyle::title, this, QFont::Bold);
    title->setWordWrap(false);
    header->addWidget(title);
    header->addStretch(1);
    // Close abandons whatever still runs: late results find the wizard gone and are dropped.
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("close"));
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close_);
    // "Close", Escape and the close button: nothing while files are read (as "Close" is
    // disabled then), at once with nothing loaded, else only once the user lets the files go.
    setCloseGuard([this](std::function<void()> close) {
        if (state_.loading()) return;
        // The alert answers with the index of the button pressed: 0 is "Keep editing" and 1 the
        // discard button. With no files loaded the first half is already true and the question is
        // not asked.
        if (state_.previews.empty() ||
            environment_.store.panels().alert(Alert{Model::discardQuestion, Model::discardDetail,
                                                    {"Keep editing", Model::discardButton}, 0, 0}) == std::size_t{1})
            close();
    });
    outer->addLayout(header);

    guide_ = new SectionStepGuide(environment_, Model::guidePage, std::set<int>{}, this);
    outer->addWidget(guide_);

    auto* hint = styledLabel(Model::dropHint, TextStyle::body, this);
    hint->setWordWrap(true);
    makeSecondary(hint);
    outer->addWidget(hint);

    auto* actions = new QHBoxLayout;
    choose_ = new QPushButton(QStringLiteral("Choose Files…"), this);
    choose_->setObjectName(QStringLiteral("chooseFiles"));
    choose_->setDefault(true);
    connect(choose_, &QPushButton::clicked, this, &ImportView::chooseFiles);
    actions->addWidget(choose_);
    progress_ = new QProgressBar(this);
    progress_->setMaximumWidth(160);
    progress_->setTextVisible(false);
    progress_->hide();
    actions->addWidget(progress_);
    // The bar waits half a second so that short work does not make it flash. A read of 300 ms
    // stops the timer before it fires; one of 2 s shows the bar for its last 1.5 s.
    progressDelay_ = new QTimer(this);
    progressDelay_->setSingleShot(true);
    progressDelay_->setInterval(500);
    connect(progressDelay_, &QTimer::timeout, this, [this] {
        progressDue_ = true;
        updateProgress();
    });
    message_ = orange(new QLabel(this));
    message_->setWordWrap(true);
    actions->addWidget(message_, 1);
    outer->addLayout(actions);

    dropArea_ = new DropArea(this);
    outer->addWidget(dropArea_, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    files_ = new QWidget(scroll);
    auto* column = new QVBoxLayout(files_);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(12);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File"), files_));
    file_ = new QComboBox(files_);
    file_->setObjectName(QStringLiteral("file"));
    // activated is sent for user choices only, so refilling the picker in render() does not end up
    // here. The index is checked against the list before it becomes the selection.
    connect(file_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= state_.previews.size()) return;
        state_.selected = static_cast<std::size_t>(index);
        render();
    });
    fileRow->addWidget(file_, 1);
    column->addLayout(fileRow);

    // Both panels create their widgets as children of files_, so it must exist before they are
    // built.
    ownership_ = buildOwnership();
    column->addWidget(ownership_);
    mapping_ = buildMapping();
    column->addWidget(mapping_);

    auto* summary = new QHBoxLayout;
    valid_ = new QLabel(files_);
    duplicatesCount_ = orange(new QLabel(files_));
    range_ = new QLabel(files_);
    summary->addWidget(valid_);
    summary->addWidget(duplicatesCount_);
    summary->addStretch(1);
    summary->addWidget(range_);
    column->addLayout(summary);

    table_ = new QTableView(files_);
    table_->setObjectName(QStringLiteral("previewRows"));
    rowsModel_ = new PreviewRowsModel(table_);
    table_->setModel(rowsModel_);
    table_->setMinimumHeight(180);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setWordWrap(false);
    table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).lineSpacing() + 6);
    column->addWidget(table_, 1);

    warnings_ = new QPlainTextEdit(files_);
    warnings_->setReadOnly(true);
    warnings_->setMaximumHeight(90);
    warnings_->setFont(styledFont(TextStyle::caption));
    {
        QPalette palette = warnings_->palette();
        palette.setColor(QPalette::Text, BrandTheme::warning());
        warnings_->setPalette(palette);
    }
    column->addWidget(warnings_);

    totalsLabel_ = styledLabel("", TextStyle::caption, files_);
    totalsLabel_->setObjectName(QStringLiteral("totals"));
    column->addWidget(totalsLabel_);

    duplicates_ = new QCheckBox(QStringLiteral("Keep exact duplicates too"), files_);
    // toggled is also sent when code changes the box. Comparing with the state first avoids a
    // needless redraw and a new count when nothing has changed.
    connect(duplicates_, &QCheckBox::toggled, this, [this](bool on) {
        if (state_.includeDuplicates == on) return;
        state_.includeDuplicates = on;
        render();
        refreshTotals();
    });
    column->addWidget(duplicates_);
    acknowledge_ = new QCheckBox(QStringLiteral("I have reviewed all files, duplicate flags and any rejected rows"), files_);
    connect(acknowledge_, &QCheckBox::toggled, this, [this](bool on) {
        setAcknowledged(on);
        render();
    });
    column->addWidget(acknowledge_);

    auto* footer = new QHBoxLayout;
    footer_ = styledLabel("", TextStyle::caption, files_);
    makeSecondary(footer_);
    footer->addWidget(footer_, 1);
    // A single ampersand would mark a keyboard shortcut; the doubled one is shown as "&".
    review_ = new QPushButton(QStringLiteral("Review tags && import…"), files_);
    review_->setObjectName(QStringLiteral("reviewTags"));
    connect(review_, &QPushButton::clicked, this, &ImportView::openTagReview);
    footer->addWidget(review_);
    column->addLayout(footer);

    scroll->setWidget(files_);
    outer->addWidget(scroll, 1);
    // render() fetches the scroll area through this property to show or hide the whole file
    // section. The name and the QObject pointer type must match what is read there.
    files_->setProperty("scroll", QVariant::fromValue<QObject*>(scroll));
}

QWidget* ImportView::buildOwnership() {
    auto* panel = new QWidget(files_);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* pickers = new QHBoxLayout;
    pickers->addWidget(new QLabel(QStringLiteral("Belongs to"), panel));
    owner_ = new QComboBox(panel);
    owner_->setObjectName(QStringLiteral("owner"));
    // Long owner and source names are cut in the closed picker instead of widening the sheet.
    owner_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    owner_->setMinimumContentsLength(16);
    pickers->addWidget(owner_, 1);
    pickers->addWidget(new QLabel(QStringLiteral("Financial source"), panel));
    source_ = new QComboBox(panel);
    source_->setObjectName(QStringLiteral("source"));
    source_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    source_->setMinimumContentsLength(16);
    pickers->addWidget(source_, 1);
    useForAll_ = new QPushButton(QStringLiteral("Use for all files"), panel);
    pickers->addWidget(useForAll_);
    column->addLayout(pickers);

    // Choices react when the user makes them (activated), never when the wizard shows a file.
    connect(owner_, &QComboBox::activated, this, [this] {
        // The steps have a fixed order: the choice is stored, the model adjusts what depends on
        // it, and the file is touched before rebuildAll() records the versions it starts from.
        // Touched later, the file could look edited during the conversion and its result would be
        // dropped.
        ImportPreview& preview = selectedPreview();
        preview.ownerID = chosen(owner_);
        Model::afterOwnerChoice(preview, environment_.store.data().workflowOrDefault());
        touch(preview.id);
        rebuildAll();
        render();
    });
    connect(source_, &QComboBox::activated, this, [this] {
        ImportPreview& preview = selectedPreview();
        preview.financialSourceID = chosen(source_);
        Model::afterSourceChoice(preview, environment_.store.data().workflowOrDefault());
        // The account preset comes after the source has been stored and followed up, because it
        // works on the preview as those steps leave it.
        Model::presetAccount(preview, Model::importedAccounts(environment_.store.data()));
        touch(preview.id);
        rebuildAll();
        render();
    });
    connect(useForAll_, &QPushButton::clicked, this, [this] {
        Model::useForAll(state_.previews, selectedPreview());
        // The known accounts are collected once for the whole loop, and one rebuildAll() after it
        // converts every file in a single task.
        const Model::ImportedAccounts accounts = Model::importedAccounts(environment_.store.data());
        for (ImportPreview& preview : state_.previews) {
            Model::presetAccount(preview, accounts);
            touch(preview.id);
        }
        rebuildAll();
        render();
    });

    setupToggle_ = new QToolButton(panel);
    setupToggle_->setText(QStringLiteral("Create an owner or source"));
    setupToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setupToggle_->setAutoRaise(true);
    setupToggle_->setCheckable(true);
    connect(setupToggle_, &QToolButton::toggled, this, [this](bool open) {
        state_.sourceSetupExpanded = open;
        render();
    });
    column->addWidget(setupToggle_);
    setupBody_ = new QWidget(panel);
    auto* create = new QHBoxLayout(setupBody_);
    create->setContentsMargins(18, 0, 0, 0);
    ownerName_ = new QLineEdit(setupBody_);
    ownerName_->setPlaceholderText(QStringLiteral("Person / entity name"));
    // textEdited reports typing only. When render() writes the same text back with setText(), this
    // handler does not run again.
    connect(ownerName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.ownerName = text.toStdString();
        render();
    });
    create->addWidget(ownerName_, 1);
    addOwner_ = new QPushButton(QStringLiteral("Add owner"), setupBody_);
    create->addWidget(addOwner_);
    sourceName_ = new QLineEdit(setupBody_);
    sourceName_->setPlaceholderText(QStringLiteral("Custom source name"));
    connect(sourceName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.sourceName = text.toStdString();
        render();
    });
    create->addWidget(sourceName_, 1);
    sourceType_ = new QLineEdit(setupBody_);
    sourceType_->setPlaceholderText(QStringLiteral("Source type"));
    // No redraw is needed: neither of the two Add buttons depends on the source type.
    connect(sourceType_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.sourceType = text.toStdString(); });
    create->addWidget(sourceType_, 1);
    addSource_ = new QPushButton(QStringLiteral("Add source"), setupBody_);
    create->addWidget(addSource_);
    column->addWidget(setupBody_);

    connect(addOwner_, &QPushButton::clicked, this, [this] {
        if (!Model::canAddOwner(state_.ownerName) || state_.loading()) return;
        const OwnerEntity owner = Model::newOwner(state_.ownerName);
        // Only the id is kept across the library change. That change can trigger a redraw through
        // dataChanged, so giveToFile() looks the file up afresh and compares ids.
        const UUID previewID = selectedPreview().id;
        const bool added = environment_.store.changeWorkflow(
            "Add owner", [owner](WorkflowData& workflow) { workflow.owners.push_back(owner); });
        // The typed name is cleared whether or not the change went through. The owner reaches the
        // file only if the change succeeded and the library really contains it.
        state_.ownerName.clear();
        if (added && Model::hasOwner(environment_.store.data().workflowOrDefault(), owner.id))
            giveToFile(previewID, [&](ImportPreview& preview, const WorkflowData& workflow) {
                preview.ownerID = owner.id;
                Model::afterOwnerChoice(preview, workflow);
            });
        render();
    });
    connect(addSource_, &QPushButton::clicked, this, [this] {
        ImportPreview& current = selectedPreview();
        if (!Model::canAddSource(state_.sourceName, current) || state_.loading()) return;
        // The owner id is dereferenced here, so it must be set. canAddSource(), which is given the
        // file, is the only check made before this point.
        const FinancialSource source =
            Model::newSource(state_.sourceName, state_.sourceType, *current.ownerID, environment_.store.setup().currency);
        const UUID previewID = current.id;
        const bool added = environment_.store.changeWorkflow(
            "Add financial source", [source](WorkflowData& workflow) { workflow.sources.push_back(source); });
        state_.sourceName.clear();
        if (added && Model::hasSource(environment_.store.data().workflowOrDefault(), source.id))
            giveToFile(previewID, [&](ImportPreview& preview, const WorkflowData& workflow) {
                // Follows the same steps as choosing an existing source in the picker, so a newly
                // created source leaves the file in the same state.
                preview.financialSourceID = source.id;
                Model::afterSourceChoice(preview, workflow);
                Model::presetAccount(preview, Model::importedAccounts(environment_.store.data()));
            });
        render();
    });

    // The information symbol is drawn, not a font glyph: not every installed font has one.
    notice_ = new QWidget(panel);
    auto* noticeRow = new QHBoxLayout(notice_);
    noticeRow->setContentsMargins(0, 0, 0, 0);
    noticeRow->setSpacing(6);
    auto* noticeIcon = new QLabel(notice_);
    const int iconSize = QFontMetrics(styledFont(TextStyle::callout)).height();
    noticeIcon->setPixmap(SymbolIcons::pixmap("info.circle", iconSize, BrandTheme::accent(), devicePixelRatioF()));
    noticeRow->addWidget(noticeIcon);
    auto* noticeText = new QLabel(QString::fromUtf8(Model::ownerNotice), notice_);
    noticeText->setFont(styledFont(TextStyle::callout));
    tinted(noticeText, BrandTheme::accent());
    noticeRow->addWidget(noticeText, 1);
    column->addWidget(notice_);
    auto* note = styledLabel(
        "Owner identifies whose records these are. Source identifies the account. Workspaces organise their use "
        "without duplicating them.",
        TextStyle::caption, panel);
    note->setWordWrap(true);
    makeSecondary(note);
    column->addWidget(note);
    return panel;
}

QWidget* ImportView::buildMapping() {
    auto* box = new TintedBox(files_);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 12, 12, 12);

    auto* first = new QHBoxLayout;
    account_ = new QLineEdit(box);
    account_->setPlaceholderText(QStringLiteral("Account name"));
    connect(account_, &QLineEdit::textEdited, this, [this](const QString& text) {
        selectedPreview().account = text.toStdString();
        mappingChanged();
    });
    first->addWidget(account_, 1);
    // The stepper counts rows from one; its lowest value stands for "no header row".
    header_ = new QSpinBox(box);
    header_->setPrefix(QStringLiteral("Header row "));
    header_->setSpecialValueText(QStringLiteral("No header row"));
    header_->setMinimum(0);
    // valueChanged is also sent when code sets the value, so renderMapping() blocks it; otherwise
    // showing another file with a different heading row would throw away that file's converted
    // rows. The value is one above the index: 0 stores -1 for no heading row, and 1 stores row 0.
    connect(header_, &QSpinBox::valueChanged, this, [this](int value) {
        selectedPreview().mapping.headerRow = value - 1;
        mappingChanged();
    });
    first->addWidget(header_);
    refresh_ = new QPushButton(QStringLiteral("Refresh preview"), box);
    refresh_->setObjectName(QStringLiteral("refreshPreview"));
    // The selected index is read at the time of the click, not when the button is built.
    connect(refresh_, &QPushButton::clicked, this, [this] { rebuild(state_.selected); });
    first->addWidget(refresh_);
    column->addLayout(first);

    // Each role names the line it stands on, so its row value must be 0, 1 or 2.
    QHBoxLayout* rows[3] = {new QHBoxLayout, new QHBoxLayout, new QHBoxLayout};
    const auto& roles = Model::mappingRoles();
    for (std::size_t i = 0; i < roles.size(); ++i) {
        QHBoxLayout* row = rows[roles[i].row];
        row->addWidget(new QLabel(QString::fromUtf8(roles[i].title), box));
        auto* picker = new QComboBox(box);
        picker->setObjectName(QString::fromUtf8(roles[i].title));
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(8);
        // The index ties this picker to its entry in mappingRoles(), so the order of that list
        // must stay the same while the sheet is open.
        connect(picker, &QComboBox::activated, this, [this, i, picker](int) {
            Model::mappingRoles()[i].choose(selectedPreview().mapping, picker->currentData().toLongLong());
            mappingChanged();
        });
        row->addWidget(picker, 1);
        // roles_ runs parallel to mappingRoles(): renderMapping() uses one index for both.
        roles_.push_back(picker);
    }
    // These two positions are fixed, so the list needs at least ten roles. Whoever inserts or
    // reorders roles must move the tooltips as well.
    roles_[8]->setToolTip(QStringLiteral("The column that says whether each unsigned amount is a debit or a credit"));
    roles_[9]->setToolTip(QStringLiteral("The column of each row's currency code"));
    dateFormatLabel_ = new QLabel(QStringLiteral("Date format"), box);
    rows[1]->addWidget(dateFormatLabel_);
    dateFormat_ = new QComboBox(box);
    dateFormat_->setObjectName(QStringLiteral("dateFormat"));
    for (const auto& [title, value] : Model::dateFormats()) dateFormat_->addItem(qs(title), qs(value));
    connect(dateFormat_, &QComboBox::activated, this, [this] {
        ImportPreview& preview = selectedPreview();
        preview.dateFormat = dateFormat_->currentData().toString().toStdString();
        // Any choice counts as confirmation. activated is sent even if the user picks the format
        // already shown, so a correct guess can be confirmed without changing it.
        preview.dateFormatConfirmed = true;
        touch(preview.id);
        rebuildAll();
        render();
    });
    rows[1]->addWidget(dateFormat_, 1);
    // The third row's two pickers keep the width of the others.
    rows[2]->addStretch(3);
    for (QHBoxLayout* row : rows) column->addLayout(row);

    columns_ = new QTableView(box);
    columns_->setObjectName(QStringLiteral("fileColumns"));
    columnsModel_ = new RawRowsModel(columns_);
    columns_->setModel(columnsModel_);
    columns_->setSelectionMode(QAbstractItemView::NoSelection);
    columns_->setWordWrap(false);
    columns_->setMaximumHeight(140);
    columns_->setMinimumHeight(120);
    columns_->horizontalHeader()->setDefaultSectionSize(130);
    columns_->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).lineSpacing() + 6);
    columns_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    column->addWidget(columns_);
    return box;
}

// Called with the file's id noted before the library change. If another file is selected by now,
// nothing is assigned. Otherwise the file is changed, touched and all files are converted again;
// the caller does the final redraw.
void ImportView::giveToFile(const UUID& previewID,
                            const std::function<void(ImportPreview&, const WorkflowData&)>& assign) {
    // Only a record the library now holds is given to the file, and only to the file it was
    // made for.
    ImportPreview& preview = selectedPreview();
    if (preview.id != previewID) return;
    assign(preview, environment_.store.data().workflowOrDefault());
    touch(preview.id);
    rebuildAll();
}

// Serves the account field, the heading row and the role pickers. It does not convert at once,
// which would start a task for every key typed; the file stays without rows until "Refresh
// preview" or another rebuild fills it.
void ImportView::mappingChanged() {
    ImportPreview& preview = selectedPreview();
    setAcknowledged(false);
    // The rows came from the old mapping. Keeping them would show and count values that no longer
    // fit the settings on screen.
    preview.transactions = RecordList<Transaction>();
    touch(preview.id);
    render();
    refreshTotals();
}

// The guide moves to position 2 only when the box goes from off to on. Setting it on again leaves
// the guide alone, and so do the many calls that switch it off after an edit.
void ImportView::setAcknowledged(bool on) {
    const bool turnedOn = on && !state_.acknowledged;
    state_.acknowledged = on;
    if (turnedOn) environment_.guide.setPosition(Model::guidePage, 2);
}

// ---- Loading and refreshing ---------------------------------------------------------------

void ImportView::chooseFiles() {
    if (state_.loading()) return;
    const auto urls = environment_.store.panels().chooseFiles(FilePanel{{ContentType::statement}, true});
    // An empty list means nothing was chosen, so no load is started and the acknowledgement stays
    // as it is.
    if (!urls.empty()) load(urls);
}

// Starts a run. The pending count goes up before render(), so that the controls are already
// disabled while the first file is read. An empty list is allowed: loadNext() then finishes at
// once and the count returns to where it was.
void ImportView::load(const std::vector<std::filesystem::path>& urls) {
    ++state_.pendingLoads;
    setAcknowledged(false);
    // Added to rather than set, so the bar covers every file wanted since the sheet was last idle.
    // finishLoad() puts it back to 0.
    filesWanted_ += urls.size();
    auto run = std::make_shared<LoadRun>();
    run->urls = urls;
    updateProgress();
    render();
    loadNext(run);
}

// Reads one file and lets its callback call this method again, so the files of a run are handled
// strictly one after another and appended in the given order.
void ImportView::loadNext(const std::shared_ptr<LoadRun>& run) {
    if (run->next >= run->urls.size()) {
        finishLoad();
        return;
    }
    // The index moves on before the work starts, so a file that fails is not tried again.
    const std::filesystem::path url = run->urls[run->next++];
    Store& store = environment_.store;
    // Collected now, so each file is compared with every file appended before it.
    const AppData& data = store.data();
    // No index is passed, unlike in rebuild(), because the new file is not in the list yet.
    RecordList<Transaction> existing = Model::existingRows(state_.previews, std::nullopt, data.transactions);
    // The task captures copies and not this, since it must not touch the widgets or the changing
    // state_ while it runs on the executor.
    std::function<ImportPreview()> work = [url, existing = std::move(existing), templates = data.templates,
                                           setup = store.setup(), sources = Model::activeSources(data),
                                           accounts = Model::importedAccounts(data)] {
        ImportPreview preview = ImportService::read(url);
        Model::presetPreview(preview, setup, sources, templates, accounts);
        // Only the conversion is guarded. An error from read() leaves the task and becomes a
        // failed outcome, so an unreadable file is not added, while one that reads but does not
        // convert is added for the user to correct.
        try {
            preview.rebuild(existing);
        } catch (const AppError&) {
            // Added without rows: the message asks for the mapping to be checked.
        }
        return preview;
    };
    store.executor().run<ImportPreview>(
        std::move(work), [this, alive = std::weak_ptr<bool>(alive_), lifetime = store.lifetime(), run,
                          url](Executor::Outcome<ImportPreview>& outcome) {
            // This must come before any use of this. If the sheet or the store is gone, the chain
            // ends here too and the remaining files are not read.
            if (alive.expired() || lifetime.expired()) return;
            if (outcome.failed()) {
                state_.message = Model::readFailure(url, outcome.message());
            } else {
                state_.previews.push_back(std::move(outcome.value()));
                touch(state_.previews.back().id);
                state_.message = Model::loadMessage(state_.previews.back());
            }
            // Failed files count as done as well, so the bar still reaches its end: with 3 files
            // of which one fails, it goes to 3 of 3.
            ++filesDone_;
            updateProgress();
            render();
            refreshTotals();
            // The next file starts only after this one has been appended, so that its rows are
            // among those the next file is compared with.
            loadNext(run);
        });
}

void ImportView::finishLoad() {
    if (state_.pendingLoads > 0) --state_.pendingLoads;
    // The counters are cleared only when nothing is running any more, so the next load starts its
    // bar from 0.
    if (!state_.loading()) filesWanted_ = filesDone_ = 0;
    updateProgress();
    render();
}

// Converts one file again with its current settings. Does nothing while other work runs or if the
// index is past the list, so at most one refresh is under way at a time.
void ImportView::rebuild(std::size_t index) {
    if (state_.loading() || index >= state_.previews.size()) return;
    state_.refreshing = true;
    setAcknowledged(false);
    ImportPreview copy = state_.previews[index];
    const UUID id = copy.id;
    // Remembers the state the copy was taken from. The callback compares it to find out whether
    // the file was edited during the conversion.
    const std::uint64_t version = versions_[id];
    // The index tells existingRows() which file is being converted, so that its own earlier rows
    // can be kept apart from those it is compared with.
    RecordList<Transaction> existing =
        Model::existingRows(state_.previews, index, environment_.store.data().transactions);
    updateProgress();
    render();
    // mutable is needed because rebuild() changes the captured copy; without it the captures would
    // be const.
    std::function<ImportPreview()> work = [copy = std::move(copy), existing = std::move(existing)]() mutable {
        copy.rebuild(existing);
        return copy;
    };
    environment_.store.executor().run<ImportPreview>(
        std::move(work), [this, alive = std::weak_ptr<bool>(alive_), lifetime = environment_.store.lifetime(), id,
                          version](Executor::Outcome<ImportPreview>& outcome) {
            if (alive.expired() || lifetime.expired()) return;
            // Cleared before the outcome is examined, so a failed conversion does not leave the
            // controls disabled.
            state_.refreshing = false;
            // Written back by identity, and only over the state it started from.
            const auto found = std::find_if(state_.previews.begin(), state_.previews.end(),
                                            [&](const ImportPreview& p) { return p.id == id; });
            // There are three endings: a failure shows its message and leaves the file as it was,
            // a matching result replaces the file, and a result for a removed or edited file is
            // dropped without a message.
            if (outcome.failed()) {
                state_.message = outcome.message();
            } else if (found != state_.previews.end() && versions_[id] == version) {
                *found = std::move(outcome.value());
                // The stored file differs now, so it is touched again; render() relies on the
                // version to notice new warnings.
                touch(id);
                state_.message.clear();
            }
            updateProgress();
            render();
            refreshTotals();
        });
}

// Converts all files in one task from a snapshot of the list and of the library's rows. While
// other work runs it returns at once, and with no files there is nothing to do.
void ImportView::rebuildAll() {
    if (state_.loading() || state_.previews.empty()) return;
    state_.refreshing = true;
    setAcknowledged(false);
    // Holds the version of each file at the start, by id rather than by position, because the list
    // can grow before the result arrives.
    std::map<UUID, std::uint64_t> started;
    for (const ImportPreview& preview : state_.previews) started[preview.id] = versions_[preview.id];
    updateProgress();
    render();
    std::function<std::vector<ImportPreview>()> work = [snapshot = state_.previews,
                                                        library = environment_.store.data().transactions] {
        return Model::rebuiltAll(snapshot, library);
    };
    environment_.store.executor().run<std::vector<ImportPreview>>(
        std::move(work), [this, alive = std::weak_ptr<bool>(alive_), lifetime = environment_.store.lifetime(),
                          started](Executor::Outcome<std::vector<ImportPreview>>& outcome) {
            if (alive.expired() || lifetime.expired()) return;
            state_.refreshing = false;
            if (!outcome.failed()) {
                // Merged by identity: a file appended meanwhile stays, an edited one keeps its edit.
                for (ImportPreview& converted : outcome.value()) {
                    const auto found = std::find_if(state_.previews.begin(), state_.previews.end(),
                                                    [&](const ImportPreview& p) { return p.id == converted.id; });
                    // Files are skipped one by one, so an edit to one does not cost the others
                    // their new rows. at() throws for an unknown id, so rebuiltAll() must return
                    // the ids it was given.
                    if (found == state_.previews.end() || versions_[converted.id] != started.at(converted.id)) continue;
                    *found = std::move(converted);
                    touch(found->id);
                }
            }
            updateProgress();
            render();
            refreshTotals();
        });
}

void ImportView::updateProgress() {
    // Files of a load give a determinate bar; a refresh is one step of unknown length.
    if (state_.pendingLoads > 0 && filesWanted_ > 0) {
        // With 3 files wanted and 1 done, the range is 0 to 3 and the value 1.
        progress_->setRange(0, static_cast<int>(filesWanted_));
        progress_->setValue(static_cast<int>(filesDone_));
    } else {
        // Qt draws a progress bar whose minimum and maximum are both 0 as a moving busy indicator.
        progress_->setRange(0, 0);
    }
    // The delay is started once per busy period. Later calls find it running or already due and
    // leave it alone; restarting it for each file would keep the bar hidden through a long run of
    // quick files.
    if (!state_.loading()) {
        progressDelay_->stop();
        progressDue_ = false;
    } else if (!progressDue_ && !progressDelay_->isActive()) {
        progressDelay_->start();
    }
    progress_->setVisible(state_.loading() && progressDue_);
}

void ImportView::refreshTotals() {
    if (state_.previews.empty()) {
        // The running count is cancelled first, so that it cannot write a line for files that are
        // no longer there.
        totalsTask_.cancel();
        totals_.clear();
        return;
    }
    // A fresh count for every change of the files, the duplicates switch or the library.
    totalsTask_.start(
        [previews = state_.previews, include = state_.includeDuplicates](const AppData& data) {
            return ImportReview::rows(previews, data.transactions, include);
        },
        [this, previews = state_.previews](RecordList<Transaction>& rows) {
            totals_ = Model::totalsLine(Model::totals(previews, rows));
            render();
        });
}

// ---- Guide and drops ------------------------------------------------------------------------

void ImportView::followGuide() {
    // The action is worked out once from the current state. State changes are applied and drawn
    // first, and the file panel or the tag review opens last, so the sheet behind it is up to
    // date.
    const Model::GuideAction action =
        Model::guideAction(environment_.guide.request(), state_.loading(), state_.previews, state_.acknowledged);
    if (action.message) state_.message = *action.message;
    if (action.expandSourceSetup) state_.sourceSetupExpanded = true;
    render();
    if (action.chooseFiles) chooseFiles();
    if (action.reviewTags) openTagReview();
}

bool ImportView::acceptsDrag(const QMimeData& mime) const { return !state_.loading() && mime.hasUrls(); }

bool ImportView::drop(const QMimeData& mime) {
    // Checked again at the drop, since a load may have begun after the drag was accepted.
    if (state_.loading()) return false;
    std::vector<std::filesystem::path> urls;
    // Web addresses and other remote items are left out. If nothing local remains, load() receives
    // an empty list and finishes straight away, and the drop still counts as accepted.
    for (const QUrl& url : mime.urls())
        if (url.isLocalFile()) urls.emplace_back(url.toLocalFile().toStdString());
    // No type test here: the reader refuses what it cannot read, with its sentence.
    load(urls);
    return true;
}

void ImportView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptsDrag(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImportView::dropEvent(QDropEvent* event) {
    if (drop(*event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void ImportView::openTagReview() {
    // The same test enables the button, but the guide reaches this method without the button, so
    // it is repeated here. A review that is already open is not opened twice.
    if (!Model::reviewEnabled(state_.previews, state_.acknowledged, state_.loading()) || tagReview_) return;
    // The first callback brings a change of the duplicates switch back into this sheet. The second
    // puts off accept() until the event loop runs again, so that the review, a child of this
    // sheet, can return from its own call before the sheet closes.
    tagReview_ = new ImportTagReviewView(environment_, this, state_.previews, state_.includeDuplicates,
                                         [this](bool include) {
                                             state_.includeDuplicates = include;
                                             render();
                                             refreshTotals();
                                         },
                                         [this] { QTimer::singleShot(0, this, &QDialog::accept); });
    tagReview_->open();
}

// ---- Drawing ----------------------------------------------------------------------------------

void ImportView::render() {
    const bool loading = state_.loading();
    const bool any = !state_.previews.empty();
    // Keeps the index usable after the list has changed. With an empty list it becomes 0 as well,
    // which is harmless because of the early return further down.
    if (state_.selected >= state_.previews.size()) state_.selected = 0;
    // The guide moves only when files have been added since the last drawing: going from 0 to 2
    // files moves it to position 1, and further redraws with 2 files do not pull it back.
    if (state_.previews.size() != shownFiles_) {
        if (any && state_.previews.size() > shownFiles_) environment_.guide.setPosition(Model::guidePage, 1);
        shownFiles_ = state_.previews.size();
    }
    guide_->setCompletion(Model::completion(state_.previews, state_.acknowledged));
    choose_->setEnabled(!loading);
    message_->setText(qs(state_.message));
    dropArea_->setVisible(!any);
    auto* scroll = qobject_cast<QWidget*>(files_->property("scroll").value<QObject*>());
    if (scroll) scroll->setVisible(any);
    // Everything after this point indexes the list with the selected file, so it needs at least
    // one.
    if (!any) return;

    {
        // The picker is emptied and refilled on every redraw. The blocker hides the passing index
        // changes this causes.
        const QSignalBlocker quiet(file_);
        file_->clear();
        for (const ImportPreview& preview : state_.previews) file_->addItem(qs(preview.url.filename().string()));
        file_->setCurrentIndex(static_cast<int>(state_.selected));
    }
    file_->setEnabled(!loading);
    ownership_->setEnabled(!loading);
    mapping_->setEnabled(!loading);
    renderOwnership();
    renderMapping();

    const ImportPreview& preview = state_.previews[state_.selected];
    valid_->setText(qs(Model::validLine(preview)));
    duplicatesCount_->setText(qs(Model::duplicatesLine(preview)));
    const auto [first, last] = Model::dateRange(preview);
    range_->setText(qs(first + " → " + last));
    rowsModel_->setRows(preview.transactions);
    const bool anyWarning = !preview.warnings.empty() || !preview.fileWarnings.empty();
    warnings_->setVisible(anyWarning);
    // A large statement can carry thousands of warnings: joined once per file version.
    const std::pair<UUID, std::uint64_t> shown{preview.id, versions_[preview.id]};
    // The text is replaced only for another file or another version. Besides the cost, setting it
    // on every redraw would throw the user back to the top of a long list.
    if (anyWarning && shown != warningsShown_) {
        warnings_->setPlainText(qs(Model::warningsText(preview)));
        warningsShown_ = shown;
    }
    totalsLabel_->setText(qs(totals_));
    {
        // The handlers of both boxes call render(), so without the blockers setting a box here
        // could start a second redraw inside this one.
        const QSignalBlocker quietDuplicates(duplicates_);
        duplicates_->setChecked(state_.includeDuplicates);
        const QSignalBlocker quietAcknowledge(acknowledge_);
        acknowledge_->setChecked(state_.acknowledged);
    }
    footer_->setText(qs(Model::footerCaption(state_.includeDuplicates)));
    review_->setEnabled(Model::reviewEnabled(state_.previews, state_.acknowledged, loading));
}

void ImportView::renderOwnership() {
    const ImportPreview& preview = state_.previews[state_.selected];
    const WorkflowData& workflow = environment_.store.data().workflowOrDefault();
    fill(owner_, Model::ownerOptions(workflow), preview.ownerID);
    // The sources on offer depend on the file's owner, so they are listed again whenever another
    // file or owner is shown.
    fill(source_, Model::sourceOptions(workflow, preview.ownerID), preview.financialSourceID);
    {
        const QSignalBlocker quiet(setupToggle_);
        setupToggle_->setChecked(state_.sourceSetupExpanded);
        setupToggle_->setArrowType(state_.sourceSetupExpanded ? Qt::DownArrow : Qt::RightArrow);
    }
    setupBody_->setVisible(state_.sourceSetupExpanded);
    // setText() moves the cursor to the end, so it is called only when the text differs. Otherwise
    // typing in the middle of a name would make the cursor jump after each key.
    if (ownerName_->text().toStdString() != state_.ownerName) ownerName_->setText(qs(state_.ownerName));
    if (sourceName_->text().toStdString() != state_.sourceName) sourceName_->setText(qs(state_.sourceName));
    if (sourceType_->text().toStdString() != state_.sourceType) sourceType_->setText(qs(state_.sourceType));
    addOwner_->setEnabled(Model::canAddOwner(state_.ownerName));
    addSource_->setEnabled(Model::canAddSource(state_.sourceName, preview));
    notice_->setVisible(Model::needsNotice(preview));
}

void ImportView::renderMapping() {
    const ImportPreview& preview = state_.previews[state_.selected];
    if (account_->text().toStdString() != preview.account) account_->setText(qs(preview.account));
    {
        const QSignalBlocker quiet(header_);
        // The maximum is set before the value because the spin box forces values into its range:
        // with a maximum of 5 left from another file, a value of 8 would become 5. Both are one
        // higher than the index, as the lowest value means no heading row.
        header_->setMaximum(static_cast<int>(Model::headerStepperMax(preview.rows->size())) + 1);
        header_->setValue(static_cast<int>(preview.mapping.headerRow) + 1);
    }
    const auto options = Model::roleOptions(*preview.rows, preview.mapping.headerRow);
    const auto& roles = Model::mappingRoles();
    for (std::size_t i = 0; i < roles_.size(); ++i) {
        QComboBox* picker = roles_[i];
        const QSignalBlocker quiet(picker);
        picker->clear();
        // Stays -1 if the mapped column is not among the options, and the picker then shows no
        // selection instead of a wrong one.
        int current = -1;
        for (std::size_t k = 0; k < options.size(); ++k) {
            picker->addItem(qs(options[k].label), QVariant::fromValue<qlonglong>(options[k].column));
            if (options[k].column == roles[i].column(preview.mapping)) current = static_cast<int>(k);
        }
        picker->setCurrentIndex(current);
    }
    {
        const QSignalBlocker quiet(dateFormat_);
        // findData() returns -1 for a format that is not listed, which max() turns into the first
        // entry.
        dateFormat_->setCurrentIndex(std::max(0, dateFormat_->findData(qs(preview.dateFormat))));
    }
    // Dates that read both ways wait for the user to choose their order.
    const bool confirm = Model::dateFormatToConfirm(preview);
    // Colour, weight and tooltips are set in both cases, since the same label serves all files and
    // must lose its marking when a file without doubt is shown.
    tinted(dateFormatLabel_, confirm ? BrandTheme::warning() : palette().color(QPalette::WindowText));
    QFont labelFont = dateFormatLabel_->font();
    labelFont.setBold(confirm);
    dateFormatLabel_->setFont(labelFont);
    const QString hint = confirm ? QString::fromUtf8(ImportPreview::datesReadBothWays) : QString();
    dateFormatLabel_->setToolTip(hint);
    dateFormat_->setToolTip(hint);
    // The address is needed only during the call, because the model keeps a copy of its own.
    columnsModel_->setPreview(&preview);
}

// The text getters below read the widgets, not state_, so they give what the last render() put
// there.
QString ImportView::messageText() const { return message_->text(); }
QString ImportView::totalsText() const { return totalsLabel_->text(); }
QString ImportView::summaryText() const {
    return valid_->text() + QStringLiteral(" · ") + duplicatesCount_->text() + QStringLiteral(" · ") + range_->text();
}
QString ImportView::footerText() const { return footer_->text(); }
// isHidden() reports the widget's own setting. isVisible() would also be false whenever the sheet
// around it is not on screen.
bool ImportView::noticeShown() const { return !notice_->isHidden(); }
bool ImportView::dropAreaShown() const { return !dropArea_->isHidden(); }
bool ImportView::progressShown() const { return !progress_->isHidden(); }

}  // namespace wexlet
