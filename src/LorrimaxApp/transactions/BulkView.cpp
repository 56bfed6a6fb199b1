/*
 * Gives a chosen set of transactions the same tags, category, tax status, GST treatment, type and
 * work share in one store step. BulkModel holds the rules without widgets: it checks the work
 * text, builds the picker entries and changes one transaction at a time. BulkView collects the
 * typed values with fields(), starts the step through LibrarySteps and receives the outcome in
 * applied(). A refusal travels through the store's error: BulkModel::apply() clears it before the
 * step or writes the work message there, and applied() moves the sentence into the sheet's failure
 * line.
 */
#include "transactions/BulkView.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>
#include <unordered_set>

#include "kit/BrandTheme.hpp"
#include "kit/Kit.hpp"
#include "kit/LibrarySteps.hpp"
#include "transactions/TagEntryField.hpp"
#include "transactions/TransactionsModel.hpp"
#include "LorrimaxCore/model/TransactionFilter.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace BulkModel {

std::string header(std::size_t count) { return "Apply tags " + std::to_string(count) + " transactions"; }
std::string applyTitle(std::size_t count) { return "Apply tags " + std::to_string(count); }

// Parses by hand so that spaces, decimals and other trailing characters are refused instead of
// skipped. "+50" gives 50, "-0" gives 0, and "", "-" and "5.5" give no value.
std::optional<std::int64_t> readWork(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one, so the limit for the magnitude
    // depends on the sign.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so the magnitude cannot overflow. For a positive number at
        // 922337203685477580, a next digit 7 still fits, since (limit - 7) / 10 is that same
        // number; with 8 the quotient is one lower and the text is refused.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The smallest value has no positive counterpart in 64 bits, so it is returned directly
    // instead of by negation.
    if (negative) return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

bool workAccepted(const std::string& work) {
    if (work.empty()) return true;
    const auto value = readWork(work);
    return value && *value >= 0 && *value <= 100;
}

void change(const BulkFields& fields, Transaction& t) {
    // Added names go in first and removed names come out last, so a name in both fields ends up
    // removed. With tags a, adding b and c and removing b leaves a and c. The set also drops
    // duplicates.
    std::set<std::string> tags(t.tags.begin(), t.tags.end());
    for (auto& name : csvTags(fields.tags)) tags.insert(std::move(name));
    for (const auto& name : csvTags(fields.remove)) tags.erase(name);
    t.tags.assign(tags.begin(), tags.end());  // byte order of UTF-8 is code point order
    if (!fields.category.empty()) t.category = fields.category;
    // A text that reads as no enum value leaves the field alone, which is how "Unchanged" works
    // for the three pickers.
    if (const auto tax = enumFromText<TaxStatus>(fields.tax)) t.tax = *tax;
    if (const auto gst = enumFromText<GSTTreatment>(fields.gst)) {
        t.gst = *gst;
        // Picking a treatment here withdraws an earlier confirmation, even when the transaction
        // already had that treatment.
        t.gstConfirmed = false;
    }
    if (const auto kind = enumFromText<TransactionKind>(fields.kind)) t.kind = *kind;
    if (!fields.work.empty())
        if (const auto work = readWork(fields.work)) t.workPercent = *work;
    // Tags that were there before count too, so a step that changes only the category also marks a
    // tagged transaction as reviewed. Removing the last tag does not take the mark away.
    if (!t.tags.empty()) t.reviewed = true;
}

namespace {
template <class E>
std::vector<std::pair<std::string, std::string>> entries() {
    // "Unchanged" goes in first because a combo box selects the first item it is given, so an
    // untouched picker changes nothing.
    std::vector<std::pair<std::string, std::string>> out{{unchanged, unchanged}};
    for (const E value : allCases<E>()) out.emplace_back(std::string(enumText(value)), std::string(enumText(value)));
    return out;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> taxEntries() {
    std::vector<std::pair<std::string, std::string>> out{{unchanged, unchanged}};
    for (const TaxStatus status : allCases<TaxStatus>())
        out.emplace_back(std::string(enumText(status)), TransactionsModel::statusLabel(status));
    return out;
}
std::vector<std::pair<std::string, std::string>> gstEntries() { return entries<GSTTreatment>(); }
std::vector<std::pair<std::string, std::string>> kindEntries() { return entries<TransactionKind>(); }

bool apply(Store& store, const std::set<UUID>& ids, const BulkFields& fields, Store::Done done) {
    // Checked before the store is asked, so a bad share changes no transaction. `done` is still
    // called, because a caller that waits for it must learn of the refusal.
    if (!workAccepted(fields.work)) {
        store.setError(std::string(workMessage));
        if (done) done(false);
        return false;
    }
    // Clears an older message so that a later read of the error cannot show a sentence from an
    // earlier step.
    store.setError(std::nullopt);
    const std::unordered_set<UUID> set(ids.begin(), ids.end());
    // The fields are captured by value because the step may run after this call has returned.
    return store.bulk(set, action, [fields](Transaction& t) { change(fields, t); }, std::move(done));
}

}  // namespace BulkModel

namespace {

QComboBox* picker(const std::vector<std::pair<std::string, std::string>>& entries, const QString& name, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(name);
    // The label is what the user sees and the value is stored as item data; BulkView::fields()
    // reads the data, so a label can differ from the enum's text.
    for (const auto& [value, label] : entries) box->addItem(qs(label), qs(value));
    return box;
}

}  // namespace

BulkView::BulkView(Store& store, std::set<UUID> ids, QWidget* parent) : QWidget(parent), store_(store), ids_(std::move(ids)) {
    setFixedWidth(500);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    header_ = styledLabel(BulkModel::header(ids_.size()), TextStyle::title2, this, QFont::Bold);
    column->addWidget(header_);
    QLabel* note = styledLabel("Applied tags finish sorting. Tax and GST assessment remain separate.", TextStyle::caption, this);
    makeSecondary(note);
    column->addWidget(note);

    auto* form = new QFormLayout;
    tags_ = new TagEntryField(store_, "Add tags", this);
    remove_ = new TagEntryField(store_, "Remove tags", this);
    category_ = new QLineEdit(this);
    category_->setPlaceholderText(QStringLiteral("Category (blank keeps existing)"));
    category_->setAccessibleName(category_->placeholderText());
    tax_ = picker(BulkModel::taxEntries(), QStringLiteral("Tax status"), this);
    gst_ = picker(BulkModel::gstEntries(), QStringLiteral("GST"), this);
    kind_ = picker(BulkModel::kindEntries(), QStringLiteral("Type"), this);
    work_ = new QLineEdit(this);
    work_->setPlaceholderText(QStringLiteral("Work % (blank keeps existing)"));
    work_->setAccessibleName(work_->placeholderText());
    form->addRow(tags_);
    form->addRow(remove_);
    form->addRow(category_);
    form->addRow(QStringLiteral("Tax status"), tax_);
    form->addRow(QStringLiteral("GST"), gst_);
    form->addRow(QStringLiteral("Type"), kind_);
    form->addRow(work_);
    column->addLayout(form);

    failure_ = styledLabel("", TextStyle::callout, this);
    QPalette red = failure_->palette();
    red.setColor(QPalette::WindowText, BrandTheme::critical());
    failure_->setPalette(red);
    failure_->hide();
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    apply_ = new QPushButton(qs(BulkModel::applyTitle(ids_.size())), this);
    apply_->setDefault(true);
    apply_->setEnabled(!ids_.empty());
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    buttons->addWidget(apply_);
    column->addLayout(buttons);

    connect(cancel_, &QPushButton::clicked, this, [this] { emit finished(false); });
    connect(apply_, &QPushButton::clicked, this, &BulkView::apply);
}

BulkFields BulkView::fields() const {
    BulkFields out;
    out.tags = tags_->text();
    out.remove = remove_->text();
    out.category = category_->text().toStdString();
    out.tax = tax_->currentData().toString().toStdString();
    out.gst = gst_->currentData().toString().toStdString();
    out.kind = kind_->currentData().toString().toStdString();
    out.work = work_->text().toStdString();
    return out;
}

QString BulkView::headerText() const { return header_->text(); }
QString BulkView::failureText() const { return failure_->isHidden() ? QString() : failure_->text(); }

void BulkView::apply() {
    // A second click while a library step runs is dropped, so the same change is not started
    // twice.
    if (ids_.empty() || LibrarySteps::running(store_)) return;
    const BulkFields typed = fields();
    LibrarySteps::start(
        this, [&](Store::Done done) { return BulkModel::apply(store_, ids_, typed, std::move(done)); },
        [this](bool accepted) { applied(accepted); });
    // A step that has already ended, such as a refused work share, is no longer running here, so
    // the host is not told to show progress for it.
    if (LibrarySteps::running(store_)) emit working();
}

void BulkView::applied(bool accepted) {
    if (accepted) {
        failure_->hide();
        emit finished(true);
        return;
    }
    // The fields stay as typed so the user can correct them or cancel. The sentence shows in
    // the sheet's own line only: left in the Store, the window's alert would repeat it.
    failure_->setText(qs(store_.error().value_or(BulkModel::workMessage)));
    failure_->show();
    store_.setError(std::nullopt);
}

}  // namespace wexlet
