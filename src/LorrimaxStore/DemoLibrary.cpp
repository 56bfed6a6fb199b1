// The original files of a new demo library: its statement files and one-page receipts.
#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <map>

#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/formats/CSV.hpp"
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Digest.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "LorrimaxStore/DemoLibrary.hpp"
#include "LorrimaxStore/LibraryPaths.hpp"
#include "LorrimaxStore/Store.hpp"

namespace wexlet {

namespace {


// Rebuilds the statement files of a demo library from its transactions, then draws receipts for a
// few of them. Store::prepareDemoLibrary works on data_ in place, so the demo records must be
// there before it runs. Every document goes through storeOriginal, and its path and digest are
// written to the batch or receipt that stands for it. The PDF bytes come from DemoReceipt::pdf,
// where cairo streams its output into a string and a failure becomes an AppError.
constexpr double pageWidth = 400;
// Page sizes of a cairo PDF surface are in points, 72 to the inch.
constexpr double pageHeight = 500;

// Cairo calls this with each piece of output; closure is the string given when the surface was
// created. The explicit length matters because PDF data may contain zero bytes.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

[[noreturn]] void drawingFailed(cairo_status_t status) {
    throw AppError(std::string("The demonstration receipt could not be drawn: ") + cairo_status_to_string(status) + ".");
}

// Purchases are held as negative cents while a receipt shows a positive total, so -24900 becomes
// 24900.
std::int64_t magnitude(std::int64_t cents) { return cents < 0 ? -cents : cents; }

}  // namespace

namespace DemoReceipt {

// The string must outlive the surface, which writes to it until it is finished. Errors are
// collected first and thrown after both cairo handles are released, so a failed drawing leaks
// neither.
std::string pdf(const std::vector<std::string>& lines) {
    std::string bytes;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, pageWidth, pageHeight);
    cairo_t* context = cairo_create(surface);
    // A PDF page starts without any paint, so the white background has to be drawn before the
    // text.
    cairo_set_source_rgba(context, 1, 1, 1, 1);
    cairo_rectangle(context, 0, 0, pageWidth, pageHeight);
    cairo_fill(context);
    cairo_set_source_rgb(context, 0, 0, 0);
    // Helvetica, or its metric twin that fontconfig names for it.
    cairo_select_font_face(context, "Helvetica", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    // The second line, the merchant in the demo receipts, is set larger as a heading.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_set_font_size(context, i == 1 ? 23 : 12);
        // Baselines at 450, 402, 354, ... points above the bottom edge.
        cairo_move_to(context, 22, pageHeight - (450 - 48.0 * static_cast<double>(i)));
        cairo_show_text(context, lines[i].c_str());
    }
    cairo_show_page(context);
    // A cairo context keeps its first error, so one look after the last call covers all the
    // drawing. It has to be read before the context is destroyed.
    const cairo_status_t drawn = cairo_status(context);
    cairo_destroy(context);
    // Finishing writes out what is left of the PDF; until then the bytes are incomplete and the
    // surface's status can't tell whether writing succeeded.
    cairo_surface_finish(surface);
    const cairo_status_t written = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (drawn != CAIRO_STATUS_SUCCESS) drawingFailed(drawn);
    if (written != CAIRO_STATUS_SUCCESS) drawingFailed(written);
    if (bytes.empty()) drawingFailed(CAIRO_STATUS_WRITE_ERROR);
    return bytes;
}

}  // namespace DemoReceipt

void Store::prepareDemoLibrary() {
    // Statement files, one per file name, each source row once.
    std::map<std::string, std::vector<std::size_t>> files;
    // Indexes serve as handles here; they stay valid because this method edits transactions but
    // never adds or removes one.
    for (std::size_t i = 0; i < data_.transactions.size(); ++i) files[data_.transactions[i].source.filename].push_back(i);
    for (const auto& [filename, positions] : files) {
        // A duplicate made by copying a transaction has the same source row, and emplace keeps the
        // first entry, so the file gets that line once.
        std::map<std::int64_t, std::size_t> byRow;  // first transaction of each row, sorted by row
        for (const std::size_t i : positions) byRow.emplace(data_.transactions[i].source.row, i);
        std::vector<std::vector<std::string>> rows{{"Date", "Description", "Amount", "Account"}};
        for (const auto& [row, i] : byRow) {
            const SourceRow& source = data_.transactions[i].source;
            rows.push_back({Day::text(source.date), source.description, Money::plain(source.amount), source.account});
        }
        const std::string bytes = CSV::encode(rows);
        // byRow can't be empty, because a file name enters the map together with its first
        // transaction.
        const UUID fileID = data_.transactions[byRow.begin()->second].source.fileID;
        const std::string path = storeOriginal(bytes, filename, fileID, std::string(LibraryPaths::sources));
        // A negative index means no batch carries this name; the file is then stored without a
        // record of its path and digest.
        const auto batch = data_.batches.index_if([&name = filename](const ImportBatch& b) { return b.filename == name; });
        if (batch >= 0) {
            ImportBatch& stored = data_.batches.edit(static_cast<std::size_t>(batch));
            stored.storedPath = path;
            stored.sha256 = digest(bytes);
        }
    }

    // Positions in the transaction list, which depend on the order in which the demo bank rows are
    // added. One beyond the end is skipped.
    for (const std::size_t position : {1, 3, 4, 5, 6, 11}) {
        if (position >= data_.transactions.size()) continue;
        const Transaction& t = data_.transactions[position];
        const std::string day = Day::text(t.source.date);
        const std::vector<std::string> lines{
            "wexlet • DEMONSTRATION RECEIPT",
            t.merchant,
            day,
            "Item: " + t.category,
            "Total AUD " + Money::plain(magnitude(t.source.amount)),
            "GST AUD " + Money::plain(t.gstValue()),
            "Synthetic evidence — not a real tax invoice",
        };
        const std::string document = DemoReceipt::pdf(lines);
        Receipt receipt;
        receipt.filename = "Demo-" + t.merchant + ".pdf";
        // Taken from the same bytes that are stored below, so a later check of the file against
        // the receipt agrees.
        receipt.sha256 = digest(document);
        receipt.merchant = t.merchant;
        receipt.date = t.source.date;
        receipt.amount = magnitude(t.source.amount);
        receipt.gst = t.gstValue();
        receipt.notes = "Demonstration only";
        receipt.tags = t.tags;
        receipt.transactionID = t.id;
        receipt.confidence = "Synthetic demo match";
        receipt.createdAt = Date::now();
        receipt.storedPath = storeOriginal(document, receipt.filename, receipt.id, LibraryPaths::receiptFolder(t.source.date));
        // Receipt and transaction name each other. This link needs the receipt's id, so it is set
        // before the receipt is moved into the list.
        data_.transactions.edit(position).receiptIDs = {receipt.id};
        data_.receipts.push_back(std::move(receipt));
    }
}

}  // namespace wexlet
