#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LorrimaxCore/formats/Table.hpp"
#include "LorrimaxCore/model/SharedText.hpp"
#include "WexletCompanion/Date.hpp"
#include "WexletCompanion/Json.hpp"
#include "WexletCompanion/Uuid.hpp"

namespace wexlet {

enum class TaxStatus { unreviewed, assessed, potential, confirmed, personal, mixed, evidence, accountant, excluded, later };
enum class GSTTreatment { review, gst, free, inputTaxed, none };
enum class TransactionKind { unknown, sale, purchase, capital, salesRefund, purchaseRefund, adjustment, transfer };

template <>
struct EnumTexts<TaxStatus> {
    static constexpr std::array<std::pair<TaxStatus, std::string_view>, 10> cases{{
        {TaxStatus::unreviewed, "Unreviewed"},
        {TaxStatus::assessed, "Assessed"},
        {TaxStatus::potential, "Potential"},
        {TaxStatus::confirmed, "Confirmed"},
        {TaxStatus::personal, "Private"},
        {TaxStatus::mixed, "Mixed"},
        {TaxStatus::evidence, "Needs Evidence"},
        {TaxStatus::accountant, "Needs Accountant"},
        {TaxStatus::excluded, "Excluded"},
        {TaxStatus::later, "Review Later"},
    }};
};

template <>
struct EnumTexts<GSTTreatment> {
    static constexpr std::array<std::pair<GSTTreatment, std::string_view>, 5> cases{{
        {GSTTreatment::review, "Review"},
        {GSTTreatment::gst, "GST"},
        {GSTTreatment::free, "GST-free"},
        {GSTTreatment::inputTaxed, "Input taxed"},
        {GSTTreatment::none, "No GST"},
    }};
};

template <>
struct EnumTexts<TransactionKind> {
    static constexpr std::array<std::pair<TransactionKind, std::string_view>, 8> cases{{
        {TransactionKind::unknown, "Unclassified"},
        {TransactionKind::sale, "Sale"},
        {TransactionKind::purchase, "Purchase"},
        {TransactionKind::capital, "Capital purchase"},
        {TransactionKind::salesRefund, "Sales refund"},
        {TransactionKind::purchaseRefund, "Purchase refund"},
        {TransactionKind::adjustment, "Adjustment"},
        {TransactionKind::transfer, "Transfer"},
    }};
};

// The cells of a statement line, read like a constant vector of texts. The rows a preview
// converts share the cells of the table they were read from, so converting a large file
// copies none of them; cells set here or decoded from the library hold a vector of their own.
class SourceCells {
public:
    using Cells = std::vector<std::string>;
    using value_type = std::string;
    using const_iterator = Cells::const_iterator;
    using iterator = const_iterator;

    SourceCells() = default;
    SourceCells(Cells cells) : cells_(std::make_shared<Cells>(std::move(cells))), own_(true) {}
    SourceCells(std::initializer_list<std::string> cells) : SourceCells(Cells(cells)) {}
    // Row `row` of `table`; the table lives as long as any copy of these cells.
    static SourceCells of(const std::shared_ptr<const Table>& table, std::size_t row) {
        SourceCells out;
        out.cells_ = std::shared_ptr<const Cells>(table, &(*table)[row]);
        return out;
    }

    const Cells& cells() const { return cells_ ? *cells_ : none(); }
    operator const Cells&() const { return cells(); }
    std::size_t size() const { return cells().size(); }
    bool empty() const { return cells().empty(); }
    const_iterator begin() const { return cells().begin(); }
    const_iterator end() const { return cells().end(); }
    const std::string& operator[](std::size_t i) const { return cells()[i]; }
    // Writing a cell first gives these cells a vector of their own.
    std::string& operator[](std::size_t i) { return writable()[i]; }
    // The same cells in a vector of their own, keeping no table alive.
    SourceCells owned() const { return sharesTable() ? SourceCells(cells()) : *this; }
    // True while the cells are a row of a table.
    bool sharesTable() const { return cells_ && !own_; }

    friend bool operator==(const SourceCells& a, const SourceCells& b) { return a.cells() == b.cells(); }
    friend bool operator==(const SourceCells& a, const Cells& b) { return a.cells() == b; }

private:
    static const Cells& none() {
        static const Cells empty;
        return empty;
    }
    Cells& writable() {
        if (!own_ || cells_.use_count() > 1) *this = SourceCells(cells());
        // Own cells are always made as a non-constant vector.
        return const_cast<Cells&>(*cells_);
    }

    std::shared_ptr<const Cells> cells_;
    bool own_ = false;  // cells_ is a vector made for these cells (not a table's row)
};

template <>
struct Codec<SourceCells> {
    static void write(std::string& out, const SourceCells& v) { Codec<SourceCells::Cells>::write(out, v.cells()); }
    static void read(JsonReader& r, SourceCells& out) {
        SourceCells::Cells cells;
        Codec<SourceCells::Cells>::read(r, cells);
        out = std::move(cells);
    }
    static bool equals(const SourceCells& a, const SourceCells& b) {
        return Codec<SourceCells::Cells>::equals(a.cells(), b.cells());
    }
};

// The statement line a transaction came from; never changed after import.
struct SourceRow {
    UUID fileID;
    UUID batchID;
    SharedText filename;
    std::int64_t row = 0;
    SourceCells raw;
    Date date;
    SharedText description;
    std::int64_t amount = 0;
    SharedText account;
};

// One split line of a transaction or receipt.
struct Allocation {
    UUID id = UUID::random();
    std::string label;
    std::int64_t amount = 0;
    std::int64_t workPercent = 100;
    std::string category;
};

// One statement line with everything decided about it.
struct Transaction {
    static constexpr const char* defaultConfidence = "Not yet classified";
    static constexpr const char* defaultTaxCategory = "Other work-related expenses";

    // The stored field order is that of Fields<Transaction> below. Here what duplicate
    // matching reads of a record (its statement line, merchant, currency, owner, source and
    // link) lies together at the start, and the members of byte alignment next to each other,
    // so a record (a large import makes hundreds of thousands) has no padding between them.
    UUID id = UUID::random();
    SourceRow source;
    SharedText merchant;
    SharedText currency;
    std::optional<UUID> ownerID;
    std::optional<UUID> financialSourceID;
    std::optional<UUID> duplicateOf;
    std::optional<UUID> ruleID;
    std::optional<bool> allocationChecked;
    std::optional<bool> assetChecked;
    std::optional<bool> evidenceChecked;
    bool gstConfirmed = false;
    bool taxInvoice = false;
    bool reviewed = false;
    bool duplicateResolved = false;
    bool excluded = false;
    std::optional<Date> postingDate;
    std::vector<std::string> tags;
    SharedText category;
    SharedText atoCategory = defaultTaxCategory;
    std::optional<std::int64_t> actualGST;
    std::int64_t workPercent = 100;
    std::int64_t businessPercent = 100;
    std::int64_t reimbursement = 0;
    std::vector<UUID> receiptIDs;
    SharedText notes;
    SharedText confidence = defaultConfidence;
    std::vector<Allocation> allocations;
    Date modifiedAt = Date::now();
    TaxStatus tax = TaxStatus::unreviewed;
    GSTTreatment gst = GSTTreatment::review;
    TransactionKind kind = TransactionKind::unknown;

    std::int64_t amount() const { return source.amount; }
    Date date() const { return source.date; }

    // GST in cents: the invoice's GST, else a GST row's absolute amount / 11.
    std::int64_t gstValue() const;
    // Money out of an expense kind ("Unclassified", "Purchase", "Capital purchase").
    bool isExpenseCandidate() const;
    std::int64_t potentialClaim() const;
    std::int64_t confirmedClaim() const;
    // Throws AppError with the first failed check's sentence.
    void validate() const;

    // The tags sorted in plain text order and joined with ", " (the Tags column's sort text).
    std::string sortableTags() const;
    // "Tax not assessed" for an unreviewed row, else the tax status text.
    std::string sortableStatus() const;

    static bool isExpenseKind(TransactionKind kind) {
        return kind == TransactionKind::unknown || kind == TransactionKind::purchase || kind == TransactionKind::capital;
    }
};

template <>
struct Fields<SourceRow> {
    static constexpr auto list = std::make_tuple(
        field("fileID", &SourceRow::fileID), field("batchID", &SourceRow::batchID), field("filename", &SourceRow::filename),
        field("row", &SourceRow::row), field("raw", &SourceRow::raw), field("date", &SourceRow::date),
        field("description", &SourceRow::description), field("amount", &SourceRow::amount),
        field("account", &SourceRow::account));
};

template <>
struct Fields<Allocation> {
    static constexpr auto list =
        std::make_tuple(field("id", &Allocation::id), field("label", &Allocation::label), field("amount", &Allocation::amount),
                        field("workPercent", &Allocation::workPercent), field("category", &Allocation::category));
};

template <>
struct Fields<Transaction> {
    using T = Transaction;
    static constexpr auto list = std::make_tuple(
        field("id", &T::id), field("source", &T::source), field("merchant", &T::merchant),
        field("postingDate", &T::postingDate), field("ownerID", &T::ownerID),
        field("financialSourceID", &T::financialSourceID), field("allocationChecked", &T::allocationChecked),
        field("assetChecked", &T::assetChecked), field("evidenceChecked", &T::evidenceChecked),
        field("currency", &T::currency), field("tags", &T::tags), field("category", &T::category),
        field("atoCategory", &T::atoCategory), field("tax", &T::tax), field("gst", &T::gst),
        field("actualGST", &T::actualGST), field("gstConfirmed", &T::gstConfirmed), field("workPercent", &T::workPercent),
        field("businessPercent", &T::businessPercent), field("reimbursement", &T::reimbursement), field("kind", &T::kind),
        field("receiptIDs", &T::receiptIDs), field("taxInvoice", &T::taxInvoice), field("reviewed", &T::reviewed),
        field("notes", &T::notes), field("ruleID", &T::ruleID), field("confidence", &T::confidence),
        field("duplicateOf", &T::duplicateOf), field("duplicateResolved", &T::duplicateResolved),
        field("excluded", &T::excluded), field("allocations", &T::allocations), field("modifiedAt", &T::modifiedAt));
};

inline bool operator==(const SourceRow& a, const SourceRow& b) { return valuesEqual(a, b); }
inline bool operator==(const Allocation& a, const Allocation& b) { return valuesEqual(a, b); }
inline bool operator==(const Transaction& a, const Transaction& b) { return valuesEqual(a, b); }

}  // namespace wexlet
