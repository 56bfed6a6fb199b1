// Attaching receipt files: size check, fingerprint, stored copy, text recognition in the
// background, then one change step.
#include <memory>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/LibraryFiles.hpp"
#include "LorrimaxCore/recognition/VisionOCR.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/OriginalFiles.hpp"
#include "LorrimaxStore/Store.hpp"
#include "OutsideFiles.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {

namespace {

constexpr std::size_t receiptLimit = 50'000'000;
constexpr const char* recognisedConfidence = "OCR suggestion — verify";

// A reason ends the note's first sentence, whose full stop the note adds itself.
std::string withoutFullStop(std::string reason) {
    while (!reason.empty() && reason.back() == '.') reason.pop_back();
    return reason;
}

}  // namespace

void Store::attachReceipt(const std::filesystem::path& file, std::optional<UUID> transaction,
                          std::function<void(std::optional<UUID>)> done) {
    // No original is stored for a step that could not be made now.
    if (refuseWhileStepRuns()) {
        if (done) done(std::nullopt);
        return;
    }
    holdBusy();
    const auto finish = [this, done](std::optional<std::string> failure, std::optional<UUID> added = std::nullopt) {
        if (failure) setError(std::move(failure));
        releaseBusy();
        if (done) done(added);
    };

    // Only a type the library can open and thumbnail again becomes a stored original.
    if (!OriginalFiles::isReceiptFile(file.filename().string()))
        return finish(OriginalFiles::notAReceiptFile(file.filename().string()));

    std::optional<std::string> bytes;
    try {
        bytes = OutsideFiles::read(file, receiptLimit);
    } catch (const std::exception& error) {
        return finish(error.what());
    }
    if (!bytes) return finish("Receipt exceeds 50 MB.");

    Receipt receipt;
    receipt.filename = file.filename().string();
    receipt.sha256 = digest(*bytes);
    receipt.createdAt = Date::now();
    // The record keeps days; recognition may give a better one.
    receipt.date = Calendar::startOfDay(receipt.createdAt);
    std::filesystem::path stored;
    try {
        receipt.storedPath = storeOriginal(*bytes, receipt.filename, receipt.id, LibraryPaths::receiptFolder(receipt.createdAt));
        stored = LibraryValidation::original(receipt.storedPath, root_);
    } catch (const std::exception& error) {
        return finish(error.what());
    }
    bytes.reset();

    const std::weak_ptr<void> alive = lifetime_;
    const std::int64_t resets = resetRevision_;
    executor_->run<ReceiptExtraction>(
        [stored] { return VisionOCR::extract(stored); },
        [this, alive, resets, receipt = std::move(receipt), transaction, finish](Executor::Outcome<ReceiptExtraction>& outcome) mutable {
            if (alive.expired()) return;
            // The library may have changed under the recognition: never add a receipt to a
            // library that was reset, or one whose stored copy has gone.
            if (resetRevision_ != resets)
                return finish("The library was reset while the receipt was being read. The receipt was not added.");
            try {
                const auto path = LibraryValidation::original(receipt.storedPath, root_);
                if (!std::filesystem::is_regular_file(path)) throw AppError("");
            } catch (const std::exception&) {
                return finish("The stored copy of the receipt “" + receipt.filename +
                              "” is missing. The receipt was not added.");
            }
            if (outcome.failed()) {
                receipt.notes = "OCR unavailable: " + withoutFullStop(outcome.message()) + ". Enter details manually.";
            } else {
                const ReceiptExtraction& found = outcome.value();
                receipt.text = found.text;
                receipt.merchant = found.merchant;
                receipt.date = Calendar::startOfDay(found.date.value_or(Date::now()));
                receipt.amount = found.amount.value_or(0);
                receipt.gst = found.gst;
                receipt.abn = found.abn;
                receipt.confidence = recognisedConfidence;
            }
            // A link only to a transaction that is still there.
            const bool linked = transaction && data_.transactions.find_if([&](const Transaction& t) {
                return t.id == *transaction;
            }) != nullptr;
            if (linked) receipt.transactionID = transaction;
            const bool added = perform("Add receipt", receipt.id, false, true, [&](AppData& library) {
                library.receipts.push_back(receipt);
                if (!linked) return;
                for (std::size_t i = 0; i < library.transactions.size(); ++i) {
                    if (library.transactions[i].id != *transaction) continue;
                    library.transactions.edit(i).receiptIDs.push_back(receipt.id);
                    break;
                }
            });
            finish(std::nullopt, added ? std::optional<UUID>(receipt.id) : std::nullopt);
        });
}

void Store::chooseReceipts(std::optional<UUID> transaction) {
    auto files = panels_->chooseFiles(FilePanel{{ContentType::image, ContentType::pdf}, true});
    if (files.empty()) return;
    holdBusy();
    // One after another: each attachment starts when the one before it has finished.
    struct Queue {
        std::vector<std::filesystem::path> files;
        std::size_t next = 0;
        std::function<void()> step;
    };
    auto queue = std::make_shared<Queue>();
    queue->files = std::move(files);
    const std::weak_ptr<void> alive = lifetime_;
    std::weak_ptr<Queue> weakQueue = queue;
    queue->step = [this, alive, weakQueue, transaction] {
        auto current = weakQueue.lock();
        if (!current || alive.expired()) return;
        if (current->next == current->files.size()) {
            releaseBusy();
            return;
        }
        const auto file = current->files[current->next++];
        attachReceipt(file, transaction, [current](std::optional<UUID>) {
            if (current->step) current->step();
        });
    };
    queue->step();
}

}  // namespace wexlet
