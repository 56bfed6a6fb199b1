/*
 * Holds the rules for receipts and snapshots: how a receipt is created, named on disk, checked and
 * described to the user. The two path helpers work on text alone and never touch the file system.
 * fileKey builds on them to name the stored original, and validateChecked is the gate a receipt
 * passes before it counts as checked.
 */
#include "WexletCompanion/CompanionRecords.hpp"

#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Errors.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {

namespace {
constexpr std::string_view supportedCurrencies[] = {"AUD", "NZD", "GBP", "USD", "EUR", "CAD"};

std::uint64_t magnitude(std::int64_t value) {
    return value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
}
}  // namespace

// Trailing slashes are dropped first, so "a/b/" gives "b". A name made only of slashes is reduced
// to "/" and kept, and an empty name stays empty.
std::string lastPathComponent(std::string_view filename) {
    std::string_view name = filename;
    while (name.size() > 1 && name.back() == '/') name.remove_suffix(1);
    const auto slash = name.rfind('/');
    if (slash != std::string_view::npos && name.size() > 1) name.remove_prefix(slash + 1);
    return std::string(name);
}

std::string pathExtension(std::string_view filename) {
    const std::string name = lastPathComponent(filename);
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden name, not an extension: ".pdf" gives nothing, while "scan.PDF"
    // gives "PDF" with its case kept.
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

MobileReceipt::MobileReceipt(std::string filename_, std::string hash_, std::string currency_)
    : id(UUID::random()), filename(std::move(filename_)), hash(std::move(hash_)), currency(std::move(currency_)) {
    modifiedAt = Date::now();
    // Copied from modifiedAt rather than read from the clock again, so a new receipt has two equal
    // times.
    createdAt = modifiedAt;
}

// Two receipts with the same filename get different keys because the id comes first. The key also
// depends on the extension, so changing that in filename makes the receipt look for its original
// elsewhere.
std::string MobileReceipt::fileKey() const { return id.text() + "." + Text::lower(pathExtension(filename)); }

void MobileReceipt::validateChecked() const {
    if (Text::trim(merchant).empty()) throw CompanionError::invalid("Check the merchant name first.");
    if (!day || !CompanionValue::date(*day)) throw CompanionError::invalid("Enter the receipt date as YYYY-MM-DD.");
    // A missing amount is refused, but zero and negative totals pass as long as their size is
    // within largestAmount.
    if (!amount || magnitude(*amount) > static_cast<std::uint64_t>(largestAmount))
        throw CompanionError::invalid("Enter a valid receipt total. An unreadable amount is not zero.");
    bool supported = false;
    for (auto code : supportedCurrencies) supported = supported || currency == code;
    if (!supported) throw CompanionError::invalid("Choose a supported currency.");
    // This relies on amount having been checked above. GST may not be negative and is compared
    // with the total's size, so 100 against -1100 passes and 1101 against 1100 does not.
    if (gst && (*gst < 0 || static_cast<std::uint64_t>(*gst) > magnitude(*amount)))
        throw CompanionError::invalid("Check the GST amount against the receipt total.");
}

std::string MobileReceipt::handoffStatus() const {
    // Acknowledgement outranks export. Both must equal the current revision, so a receipt exported
    // at revision 3 and then edited to 4 falls back to the saved text.
    if (acknowledgedRevision && *acknowledgedRevision == revision) return "Received by Mac";
    if (exportedRevision && *exportedRevision == revision) return "File prepared · delivery unconfirmed";
    return "Saved on this iPhone";
}

// Stamps the moment of creation, which CompanionVault::connect later uses to refuse a snapshot
// older than the one it holds.
LibrarySnapshot::LibrarySnapshot(UUID id_, std::string name_, std::vector<CompanionTransaction> transactions_,
                                 std::vector<std::string> tags_, std::vector<CompanionPerson> owners_,
                                 std::vector<CompanionPerson> sources_,
                                 std::map<std::string, std::int64_t> receiptRevisions_)
    : id(id_),
      name(std::move(name_)),
      generatedAt(Date::now()),
      transactions(std::move(transactions_)),
      tags(std::move(tags_)),
      owners(std::move(owners_)),
      sources(std::move(sources_)),
      receiptRevisions(std::move(receiptRevisions_)) {}

}  // namespace wexlet
