/*
 * Describes a stored document as one plain value: where its file is, what was read from it, how it
 * is classified and which transaction it belongs to. The Fields table pairs each data member with
 * its text key for the codec, and equality goes through valuesEqual.
 */
#pragma once
#include "LorrimaxCore/model/Transaction.hpp"

namespace wexlet {

// One stored document: a receipt, invoice or payslip, with what was read from it.
struct Receipt {
    static constexpr const char* defaultConfidence = "Entered manually";

    std::optional<std::int64_t> companionRevision;
    std::optional<std::string> companionBaseline;
    std::optional<std::string> companionCurrency;
    UUID id = UUID::random();
    std::string filename;
    std::string storedPath;
    std::string sha256;
    std::string merchant;
    Date date = Date::now();
    std::int64_t amount = 0;
    // Empty is distinct from 0, whereas amount has no such state and starts at 0.
    std::optional<std::int64_t> gst;
    std::string abn;
    std::string invoice;
    std::string text;
    std::string notes;
    std::vector<std::string> tags;
    std::string category;
    std::vector<Allocation> allocations;
    std::optional<UUID> transactionID;
    std::vector<UUID> rejectedMatches;
    std::string confidence = defaultConfidence;
    // displayType() tests only whether a value is present, so a present but blank text is returned
    // blank, not as "Receipt".
    std::optional<std::string> documentType;
    std::optional<UUID> ownerID;
    std::optional<UUID> financialSourceID;
    // Members are initialized in declaration order, so date already has its value here; moving
    // this line above date would read it too early. Only the starting value is shared: changing
    // date later leaves createdAt as it was.
    Date createdAt = date;

    // "Receipt" for an ordinary receipt, else the document type ("Payslip").
    std::string displayType() const { return documentType ? *documentType : std::string("Receipt"); }
};

template <>
struct Fields<Receipt> {
    using T = Receipt;
    // Covers data members only; defaultConfidence is a static constant and has no key.
    static constexpr auto list = std::make_tuple(
        field("companionRevision", &T::companionRevision), field("companionBaseline", &T::companionBaseline),
        field("companionCurrency", &T::companionCurrency), field("id", &T::id), field("filename", &T::filename),
        field("storedPath", &T::storedPath), field("sha256", &T::sha256), field("merchant", &T::merchant),
        field("date", &T::date), field("amount", &T::amount), field("gst", &T::gst), field("abn", &T::abn),
        field("invoice", &T::invoice), field("text", &T::text), field("notes", &T::notes), field("tags", &T::tags),
        field("category", &T::category), field("allocations", &T::allocations), field("transactionID", &T::transactionID),
        field("rejectedMatches", &T::rejectedMatches), field("confidence", &T::confidence),
        field("documentType", &T::documentType), field("ownerID", &T::ownerID),
        field("financialSourceID", &T::financialSourceID), field("createdAt", &T::createdAt));
};
WEXLET_COMPILED_CODEC(Receipt)

inline bool operator==(const Receipt& a, const Receipt& b) { return valuesEqual(a, b); }

}  // namespace wexlet
