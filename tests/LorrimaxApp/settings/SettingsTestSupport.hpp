#pragma once
// Library fixtures of the management and setup screens' tests.
#include "LorrimaxCore/model/TaxRecords.hpp"
#include "LorrimaxStore/Store.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet::testing {

// Locks a BAS quarter of the business workspace "Business" as a lodged quarter would be.
inline bool lockQuarter(Store& store, std::int64_t year, std::int64_t quarter) {
    return store.perform("Lock quarter", std::nullopt, true, false, [&](AppData& library) {
        BASPeriod period;
        period.year = year;
        period.quarter = quarter;
        period.locked = true;
        period.status = "Locked";
        library.periods.push_back(period);
    });
}

// Two owners; a card of the first with one business purchase of Q1 FY2024 and its receipt.
struct OwnedCard {
    OwnerEntity alex, blair;
    FinancialSource card;
    Transaction purchase;
    Receipt receipt;

    explicit OwnedCard(Store& store) {
        alex.name = "Alex";
        blair.name = "Blair";
        card.ownerID = alex.id;
        card.name = "Visa";
        purchase.source.date = Calendar::date(2024, 8, 15);
        purchase.source.amount = -4500;
        purchase.source.description = "OFFICEWORKS";
        purchase.merchant = "Officeworks";
        purchase.tags = {"Business"};
        purchase.ownerID = alex.id;
        purchase.financialSourceID = card.id;
        receipt.filename = "officeworks.pdf";
        receipt.financialSourceID = card.id;
        receipt.ownerID = alex.id;
        store.perform("Seed", [&](AppData& library) {
            WorkflowData& workflow = library.editWorkflow();
            workflow.owners.push_back(alex);
            workflow.owners.push_back(blair);
            workflow.sources.push_back(card);
            library.transactions.push_back(purchase);
            library.receipts.push_back(receipt);
        });
    }
};

}  // namespace wexlet::testing
