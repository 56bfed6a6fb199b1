/*
 * Lists assets as cards and edits one at a time in a sheet. The view copies the matching assets
 * from the store, builds a card for each and compares again whenever the store reports changed
 * data. Its buttons open an AssetEditor on a copy of the asset, so typing never touches the
 * library. Saving checks the cost and life texts, then replaces or appends the asset inside one
 * store operation; the resulting data change is what refreshes the cards. The functions in
 * AssetRegister hold the filtering, texts and checks without any widgets.
 */
#include "tax/AssetsView.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

#include "settings/FormParts.hpp"
#include "kit/DayPicker.hpp"
#include "kit/Kit.hpp"
#include "kit/ScrollPage.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Money.hpp"

namespace wexlet {

namespace AssetRegister {

// No set at all means every asset, whereas an empty set means none. With a set, an asset that has
// no transaction is left out. The library's order is kept.
std::vector<Asset> listed(const RecordList<Asset>& assets, const std::optional<std::set<UUID>>& transactionIDs) {
    std::vector<Asset> shown;
    for (const Asset& asset : assets)
        if (!transactionIDs || (asset.transactionID && transactionIDs->count(*asset.transactionID) > 0))
            shown.push_back(asset);
    return shown;
}

// Only the date is filled in; the other fields keep the defaults of Asset.
Asset newAsset(Date today) {
    Asset asset;
    asset.date = today;
    return asset;
}

std::string subtitle(const Asset& asset) { return Day::text(asset.date) + " • " + asset.supplier; }

std::string costText(const Asset& asset) { return Money::currency(asset.cost, "AUD"); }

std::string workText(const Asset& asset) { return std::to_string(asset.workPercent) + "% work"; }

// Fills the cost field, whose text checked() later reads back with Money::parse, so it is the
// plain form and not the currency text used on the card.
std::string editCostText(const Asset& asset) { return Money::plain(asset.cost); }

std::string workLabel(std::int64_t percent) { return "Work use " + std::to_string(percent) + "%"; }

std::string businessLabel(std::int64_t percent) { return "Business use " + std::to_string(percent) + "%"; }

// Up to 15 significant digits without trailing zeros: 10.0 becomes "10", and 2.5 becomes "2.5", or
// "2,5" where the locale uses a decimal comma. checked() reads the text with the same default
// locale.
std::string lifeText(double years) { return QLocale().toString(years, 'g', 15).toStdString(); }

// Works on its own copy and returns either the completed asset or the text of the first refusal,
// so the caller's asset is unchanged on failure. Cost is tested before life, which means that two
// bad fields are reported one after the other.
std::variant<Asset, std::string> checked(Asset working, const std::string& costText, const std::string& lifeText) {
    try {
        // The parser reports bad input by throwing; its message becomes the refusal shown to the
        // user.
        working.cost = Money::parse(costText);
    } catch (const std::exception& refusal) {
        return std::string(refusal.what());
    }
    if (working.cost < 0) return std::string(negativeCost);
    // The locale's number reader accepts "nan" and "inf", which the library cannot store, and
    // a life below zero is no life: both are refused rather than stored or failed later.
    bool number = false;
    const double years = QLocale().toDouble(QString::fromStdString(lifeText).trimmed(), &number);
    // Empty text fails to convert and is refused here too, so a life has to be entered; " 7.5 " is
    // trimmed and read as 7.5 in a locale with a decimal point. Zero passes both this test and the
    // next.
    if (!number || !std::isfinite(years)) return std::string(lifeNotFinite);
    if (years < 0) return std::string(lifeNegative);
    working.effectiveLife = years;
    return working;
}

// Replaces the asset with the same id at its own position, so an edit does not move it in the
// list. An id not found is treated as new and goes to the end.
void save(AppData& library, const Asset& asset) {
    for (std::size_t i = 0; i < library.assets.size(); ++i)
        if (library.assets[i].id == asset.id) {
            library.assets.set(i, asset);
            return;
        }
    library.assets.push_back(asset);
}

}  // namespace AssetRegister

// All editing happens on asset_, the editor's own copy. Most controls write into it as they
// change, but cost and life stay as text until save, since a half-typed number may not be valid.
AssetEditor::AssetEditor(LibraryEnvironment& environment, Asset asset, QWidget* window)
    : Sheet(window, QStringLiteral("assetEditor")), environment_(environment), asset_(std::move(asset)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(styledLabel("Asset register", TextStyle::title2, this, QFont::Bold));

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Binds one text field to one string member. The helper is used only while constructing, but
    // the inner lambda lives as long as the field, so it captures the member pointer by value.
    const auto textField = [&](const char* label, std::string Asset::*field) {
        auto* edit = new QLineEdit(qs(asset_.*field), this);
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) { asset_.*field = text.toStdString(); });
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    const auto stepper = [&](std::int64_t Asset::*field, QLabel*& label, std::string (*title)(std::int64_t)) {
        auto* box = new QSpinBox(this);
        box->setRange(0, 100);
        // The value is set before the signal is connected, so opening the sheet does not write to
        // the asset. Clamping comes before the narrowing to int: a stored 150 would show as 100 in
        // the box.
        box->setValue(static_cast<int>(std::clamp<std::int64_t>(asset_.*field, 0, 100)));
        // label refers to a member pointer of the editor and has to be assigned before the connect
        // below, which copies the pointer into its lambda.
        label = new QLabel(qs(title(asset_.*field)), this);
        connect(box, &QSpinBox::valueChanged, this, [this, field, label, title](int value) {
            asset_.*field = value;
            label->setText(qs(title(value)));
        });
        form->addRow(label, box);
        return box;
    };

    name_ = textField("Asset", &Asset::name);
    date_ = new DayPicker(this);
    date_->setDateForm(environment_.store.setup().dateFormat);
    date_->setDay(asset_.date);
    connect(date_, &DayPicker::dayCommitted, this, [this](Date day) { asset_.date = day; });
    form->addRow(QStringLiteral("Purchase date"), date_);
    cost_ = new QLineEdit(qs(AssetRegister::editCostText(asset_)), this);
    form->addRow(QStringLiteral("Cost"), cost_);
    supplier_ = textField("Supplier", &Asset::supplier);
    category_ = textField("Category", &Asset::category);
    work_ = stepper(&Asset::workPercent, workLabel_, &AssetRegister::workLabel);
    business_ = stepper(&Asset::businessPercent, businessLabel_, &AssetRegister::businessLabel);
    treatment_ = textField("Tax treatment", &Asset::treatment);
    method_ = textField("Depreciation method", &Asset::method);
    life_ = new QLineEdit(qs(AssetRegister::lifeText(asset_.effectiveLife)), this);
    form->addRow(QStringLiteral("Effective life (years)"), life_);
    notes_ = textField("Notes / disposal details", &Asset::notes);
    receipt_ = new QComboBox(this);
    // Sits at index 0 without item data. The handler below therefore treats index 0, and the -1 of
    // an empty selection, as no receipt, and parses an id only from the later entries.
    receipt_->addItem(QStringLiteral("None"));
    for (const Receipt& receipt : environment_.store.data().receipts) {
        receipt_->addItem(qs(receipt.filename), qs(receipt.id.text()));
        // Preselects the linked receipt while no handler is connected, so filling the list leaves
        // asset_ alone. The item just added is the last one, hence count() - 1.
        if (asset_.receiptID == receipt.id) receipt_->setCurrentIndex(receipt_->count() - 1);
    }
    connect(receipt_, &QComboBox::currentIndexChanged, this, [this](int index) {
        asset_.receiptID = index <= 0 ? std::nullopt : UUID::parse(receipt_->itemData(index).toString().toStdString());
    });
    form->addRow(QStringLiteral("Receipt"), receipt_);
    column->addLayout(form);

    QLabel* note = styledLabel("No depreciation is automatically claimed. Review eligibility and method with your accountant.",
                               TextStyle::caption, this);
    makeSecondary(note);
    column->addWidget(note);
    failure_ = FormParts::failureLine(this);
    failure_->setWordWrap(true);
    column->addWidget(failure_);

    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    // In a dialog an auto-default button takes over Return while it has the focus; switching that
    // off leaves Return to Save.
    cancelButton_->setAutoDefault(false);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    guardTypedInput(environment_.store.panels(), SheetTexts::discardQuestion, SheetTexts::discardDetail,
                    SheetTexts::discardButton);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    saveButton_ = new QPushButton(QStringLiteral("Save"), this);
    saveButton_->setDefault(true);
    FormParts::makeProminent(saveButton_);
    connect(saveButton_, &QPushButton::clicked, this, &AssetEditor::save);
    buttons->addWidget(saveButton_);
    column->addLayout(buttons);
    setFixedWidth(540);
}

// Returns true only when the store has taken the change and the sheet has closed. A refusal from
// the checks or the store leaves the sheet open with its reason shown and the input in place.
bool AssetEditor::save() {
    FormParts::showFailure(failure_, "");
    // Read from the picker again, so the saved date does not depend on dayCommitted having fired
    // for the last input.
    asset_.date = date_->day();
    auto outcome = AssetRegister::checked(asset_, cost_->text().toStdString(), life_->text().toStdString());
    if (const auto* refusal = std::get_if<std::string>(&outcome)) {
        FormParts::showFailure(failure_, *refusal);
        return false;
    }
    const Asset stored = std::get<Asset>(std::move(outcome));
    if (!environment_.store.perform("Save asset", stored.id, false, true,
                                    [&](AppData& library) { AssetRegister::save(library, stored); })) {
        FormParts::showFailure(failure_, FormParts::takeError(environment_.store));
        return false;
    }
    // Updated only after the store operation succeeded, so after a failed save asset_ does not
    // take on the parsed cost and life.
    asset_ = stored;
    accept();
    return true;
}

AssetsView::AssetsView(LibraryEnvironment& environment, std::optional<std::set<UUID>> transactionIDs, QWidget* parent)
    : QWidget(parent), environment_(environment), transactionIDs_(std::move(transactionIDs)) {
    QVBoxLayout* column = scrollingColumn(this);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    QLabel* lead = styledLabel("Track asset evidence and treatment for accountant review.", TextStyle::body, this);
    makeSecondary(lead);
    header->addWidget(lead, 1);
    add_ = new QPushButton(QStringLiteral("Add asset"), this);
    // The date is worked out at the click, so a view left open past midnight still starts a new
    // asset on the current day.
    connect(add_, &QPushButton::clicked, this,
            [this] { edit(AssetRegister::newAsset(*CalendarDays::stored(CalendarDays::today()))); });
    header->addWidget(add_);
    column->addLayout(header);
    list_ = new QWidget(this);
    cards_ = new QVBoxLayout(list_);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(14);
    column->addWidget(list_);
    column->addStretch(1);
    connect(&environment_.storeSignals, &StoreSignals::dataChanged, this, &AssetsView::rebuild);
    rebuild();
}

std::vector<QWidget*> AssetsView::cards() const {
    std::vector<QWidget*> all;
    for (int i = 0; i < cards_->count(); ++i)
        if (QWidget* card = cards_->itemAt(i)->widget()) all.push_back(card);
    return all;
}

// Finds the card by the object name that rebuild gives it and then its button by the name "edit".
// The result is null for an asset that is not listed.
QPushButton* AssetsView::editButton(const UUID& asset) const {
    auto* card = list_->findChild<QWidget*>(qs("asset:" + asset.text()));
    return card ? card->findChild<QPushButton*>(QStringLiteral("edit")) : nullptr;
}

void AssetsView::edit(const Asset& asset) {
    // A sheet that has closed may not be gone yet.
    if (editor_ && editor_->isVisible()) return;
    editor_ = new AssetEditor(environment_, asset, window());
    // Each sheet is made for one edit and deletes itself on closing. open() returns at once, so
    // code after it must not expect a result; a saved change comes back through dataChanged.
    editor_->setAttribute(Qt::WA_DeleteOnClose);
    editor_->open();
}

// Compares the assets with those last shown, and returns early when they are equal. The sizes are
// compared first because std::equal reads as many entries from shown_ as now contains. On the
// first call built_ is false, so the cards are built without comparing.
void AssetsView::rebuild() {
    std::vector<Asset> now = AssetRegister::listed(environment_.store.data().assets, transactionIDs_);
    // Assets are a household's few; their cards are rebuilt only when the list changed.
    if (built_ && now.size() == shown_.size() &&
        std::equal(now.begin(), now.end(), shown_.begin(), [](const Asset& a, const Asset& b) { return valuesEqual(a, b); }))
        return;
    built_ = true;
    shown_ = std::move(now);
    while (QLayoutItem* item = cards_->takeAt(0)) {
        // Taking an item out of a layout deletes neither the item nor its widget, so both are
        // deleted here.
        delete item->widget();
        delete item;
    }
    for (const Asset& asset : shown_) {
        auto* card = new Panel(asset.name, "", list_);
        // editButton() searches for this exact name, so the prefix and the id text have to stay
        // the same in both places.
        card->setObjectName(qs("asset:" + asset.id.text()));
        // The subtitle ends in " • " for an asset without a supplier, so it is always shown.
        QLabel* subtitle = styledLabel(AssetRegister::subtitle(asset), TextStyle::callout, card);
        makeSecondary(subtitle);
        card->content()->addWidget(subtitle);
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        QLabel* cost = styledLabel(AssetRegister::costText(asset), TextStyle::title3, card, QFont::Bold);
        cost->setWordWrap(false);
        row->addWidget(cost, 0, Qt::AlignVCenter);
        QLabel* work = styledLabel(AssetRegister::workText(asset), TextStyle::body, card);
        work->setWordWrap(false);
        row->addWidget(work, 0, Qt::AlignVCenter);
        row->addWidget(new Chip(asset.treatment, tagTint("orange"), card), 0, Qt::AlignVCenter);
        row->addStretch(1);
        auto* editButton = new QPushButton(QStringLiteral("Edit"), card);
        editButton->setObjectName(QStringLiteral("edit"));
        // The button keeps its own copy because asset refers into shown_, which the next rebuild
        // replaces. The copy stays current, as a changed asset causes its card to be built again.
        const Asset copy = asset;
        connect(editButton, &QPushButton::clicked, this, [this, copy] { edit(copy); });
        row->addWidget(editButton, 0, Qt::AlignVCenter);
        card->content()->addLayout(row);
        cards_->addWidget(card);
    }
}

}  // namespace wexlet
