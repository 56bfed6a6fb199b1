// The audit events a change step appends.
#include "StoreTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// The parts of an audit event that the tests compare. Anything else the stored event carries is
// left out, so the expected lists can be written by hand.
struct Event {
    std::optional<UUID> entity;
    std::string action, before, after;
    // Comparing field by field lets EXPECT_EQ check a whole list of events at once, including
    // their order and number.
    friend bool operator==(const Event&, const Event&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Event. A failed comparison then prints readable events.
void PrintTo(const Event& e, std::ostream* out) {
    *out << "{" << (e.entity ? e.entity->text() : "none") << ", " << e.action << ", " << e.before << " -> " << e.after << "}";
}

// Opens a library with records of many kinds and gives the tests `step`, which runs one change and
// returns just the events that change appended.
class AuditTrail : public LibraryTest {
protected:
    void SetUp() override {
        store = open();
        ASSERT_TRUE(store->perform("Add records", [](AppData& d) {
            addOneOfEveryKind(d);
            d.transactions.push_back(transaction("UBER", -4235, Date{7.3e8}));
            // Index 1 is the row pushed just above, which relies on `addOneOfEveryKind` adding
            // exactly one transaction before it. The tag is what the renaming test looks for.
            d.transactions.edit(1).tags = {"Fuel"};
        }));
    }
    // The events one step appended.
    std::vector<Event> step(const std::string& action, std::optional<UUID> entity, const Store::Change& change,
                            bool normalizeTags = true) {
        // The audit list grows at its end, so the length before the step marks where the new
        // events start. With 5 events before and 7 after, those at indexes 5 and 6 are returned.
        const std::size_t before = store->data().audit.size();
        EXPECT_TRUE(store->perform(action, entity, false, normalizeTags, change)) << store->error().value_or("");
        std::vector<Event> events;
        const auto& audit = store->data().audit;
        for (std::size_t i = before; i < audit.size(); ++i)
            events.push_back({audit[i].entityID, audit[i].action, audit[i].before, audit[i].after});
        return events;
    }
    std::vector<Event> step(const std::string& action, const Store::Change& change) { return step(action, std::nullopt, change); }
    // The event that ends a step without an entity: nothing before, "Saved" after.
    static Event closing(const std::string& action) { return {std::nullopt, action, "", "Saved"}; }

    std::unique_ptr<Store> store;
};

TEST_F(AuditTrail, AStepThatChangesNothingWritesOnlyItsClosingEvent) {
    EXPECT_EQ(step("Look", [](AppData&) {}), std::vector<Event>{closing("Look")});
    // A copy, because the step publishes new data and the expected text must describe the receipt
    // as it was.
    const Receipt receipt = store->data().receipts[0];
    // When the step names a receipt, the closing event carries the receipt's JSON in place of the
    // empty text and "Saved". Nothing changed here, so both sides are equal.
    EXPECT_EQ(step("Look at receipt", receipt.id, [](AppData&) {}),
              (std::vector<Event>{{receipt.id, "Look at receipt", jsonText(receipt), jsonText(receipt)}}));
    // An entity that is not a receipt closes like no entity, but names it.
    const UUID rule = store->data().rules[0].id;
    EXPECT_EQ(step("Save rule", rule, [](AppData&) {}), (std::vector<Event>{{rule, "Save rule", "", "Saved"}}));
}

// Records are matched by id and not by position. Sorting two lists and inserting a rule at the
// front, which shifts the rules behind it, must therefore count as one new record and no changes.
TEST_F(AuditTrail, ReorderingWritesNoEvents) {
    EXPECT_EQ(step("Reorder", [](AppData& d) {
                  d.transactions.stable_sort([](const Transaction& a, const Transaction& b) { return a.merchant > b.merchant; });
                  d.tags.stable_sort([](const Tag& a, const Tag& b) { return a.name > b.name; });
                  Rule extra;
                  d.rules.insert(0, extra);
              }).size(),
              2u);  // the new rule and the closing event
}

// The order of the events follows the finished list first and then what is missing from it, not
// the order in which the step made its edits.
TEST_F(AuditTrail, TransactionsAreRecordedAddedAndChangedFirstThenRemoved) {
    const Transaction first = store->data().transactions[0];
    const Transaction second = store->data().transactions[1];
    Transaction added = transaction("QANTAS", -48210, Date{7.4e8});
    Transaction changed = second;
    changed.notes = "Conference";
    const auto events = step("Update transactions", [&](AppData& d) {
        d.transactions.erase(0);                    // removed, at the front
        // After the erase above, index 0 is the record that used to be second.
        d.transactions.edit(0).notes = "Conference";  // changed
        d.transactions.push_back(added);            // added, at the end
    });
    // The finished list holds the changed record and then the added one, so they come in that
    // order. The removed record follows, although it was the first thing the step touched.
    EXPECT_EQ(events, (std::vector<Event>{
                          {second.id, "Update transactions", jsonText(second), jsonText(changed)},
                          {added.id, "Update transactions", "New record", jsonText(added)},
                          {first.id, "Update transactions", jsonText(first), "Deleted"},
                          closing("Update transactions"),
                      }));
}

// The record stays in the same slot with otherwise equal fields. Since matching goes by id, the
// old and the new id have nothing to pair with and give two events instead of one change.
TEST_F(AuditTrail, ATransactionWhoseIdChangesIsNewAndDeleted) {
    const Transaction old = store->data().transactions[0];
    Transaction renewed = old;
    renewed.id = UUID::random();
    EXPECT_EQ(step("Replace", [&](AppData& d) { d.transactions.set(0, renewed); }),
              (std::vector<Event>{{renewed.id, "Replace", "New record", jsonText(renewed)},
                                  {old.id, "Replace", jsonText(old), "Deleted"},
                                  closing("Replace")}));
}

// A receipt named as the step's entity appears once in the comparison of receipts, marked
// "[receipt]", and once in the closing event.
TEST_F(AuditTrail, ReceiptsOfTheStepAreRecordedTwice) {
    const Receipt existing = store->data().receipts[0];
    // With the receipt gone, the comparison leaves the after side empty, while the closing event
    // falls back to "Saved".
    EXPECT_EQ(step("Delete receipt", existing.id, [](AppData& d) { d.receipts.erase(0); }),
              (std::vector<Event>{{existing.id, "Delete receipt [receipt]", jsonText(existing), ""},
                                  {existing.id, "Delete receipt", jsonText(existing), "Saved"}}));
    Receipt created;
    created.filename = "new.pdf";
    // A created receipt has an empty before side in both events, and its JSON stands on the after
    // side of both.
    EXPECT_EQ(step("Add receipt", created.id, [&](AppData& d) { d.receipts.push_back(created); }),
              (std::vector<Event>{{created.id, "Add receipt [receipt]", "", jsonText(created)},
                                  {created.id, "Add receipt", "", jsonText(created)}}));
}

TEST_F(AuditTrail, EveryOtherKindIsRecordedUnderItsName) {
    // A copy of the whole library, since the expected events need the text of records that the
    // step removes or changes.
    const AppData before = store->data();
    const auto events = step("Tidy", [](AppData& d) {
        d.batches.edit(0).warnings = {"checked"};
        // There is one rule, so clearing the list gives one removal.
        d.rules.clear();
        d.periods.edit(0).note = "Final";
        d.tools.edit(0).label = "Study";
        d.assets.edit(0).notes = "Serial 1";
        d.merchants.edit(0).category = "Fuel";
        d.filters.edit(0).name = "Petrol";
        d.workspaces->erase(0);
    });
    const AppData& after = store->data();
    // The kinds have a fixed order of their own: the workspace event comes before the filter event
    // although the step edits the filter first. A removal leaves the after side empty here, where
    // transactions write "Deleted", and the quarter lists just its changed field instead of the
    // full record.
    const std::vector<Event> expected{
        {after.batches[0].id, "Tidy [import]", jsonText(before.batches[0]), jsonText(after.batches[0])},
        {before.rules[0].id, "Tidy [rule]", jsonText(before.rules[0]), ""},
        {after.periods[0].id, "Tidy [BAS]", R"({"note":"Draft"})", R"({"note":"Final"})"},
        {after.tools[0].id, "Tidy [calculation]", jsonText(before.tools[0]), jsonText(after.tools[0])},
        {after.assets[0].id, "Tidy [asset]", jsonText(before.assets[0]), jsonText(after.assets[0])},
        {after.merchants[0].id, "Tidy [merchant]", jsonText(before.merchants[0]), jsonText(after.merchants[0])},
        {(*before.workspaces)[0].id, "Tidy [workspace]", jsonText((*before.workspaces)[0]), ""},
        {after.filters[0].id, "Tidy [saved filter]", jsonText(before.filters[0]), jsonText(after.filters[0])},
        closing("Tidy"),
    };
    EXPECT_EQ(events, expected);
}

// Writing the full record on both sides would add megabytes to the audit for a single ticked box.
// The cases show that an event for a quarter grows with what changed and not with the size of the
// snapshot.
TEST_F(AuditTrail, AQuarterWithALargeSnapshotIsRecordedByItsChangedFields) {
    // A locked quarter whose snapshot holds 3,000 rows, each about a kilobyte of JSON.
    BASPeriod quarter;
    quarter.year = 2024;
    quarter.locked = true;
    quarter.status = "Locked";
    quarter.snapshot = BASFigures{};
    for (int i = 0; i < 3000; ++i) {
        Transaction row = transaction("OFFICEWORKS " + std::to_string(i), -1100 - i, Date{7.4e8 + i});
        // Amount and date differ from row to row: row 0 is -1100 and row 2 is -1102. The long
        // notes below give the rows their bulk.
        row.notes = std::string(600, 'n');
        quarter.snapshotRows.push_back(row);
    }
    ASSERT_TRUE(store->perform("Lock", [&](AppData& d) { d.periods.push_back(quarter); }));
    // Makes sure the record really is large. Otherwise the limit of 2,000 characters checked
    // further down would prove little.
    ASSERT_GT(jsonText(quarter).size(), 2'000'000u);

    struct Case {
        const char* name;
        std::function<void(BASPeriod&)> edit;
        std::string before, after;
    };
    const UUID third = quarter.snapshotRows[2].id;
    const Case cases[] = {
        {"lodgment reference", [](BASPeriod& p) { p.reference = "A1"; }, R"({"reference":""})", R"({"reference":"A1"})"},
        {"lodged today", [](BASPeriod& p) { p.lodgmentDate = Date{7.5e8}; p.status = "Lodged"; },
         R"({"lodgmentDate":null,"status":"Locked"})", R"({"lodgmentDate":750000000,"status":"Lodged"})"},
        {"checklist tick", [](BASPeriod& p) { p.checks.push_back("Review GST codes"); }, R"({"checks":[]})",
         R"({"checks":["Review GST codes"]})"},
        {"one snapshot row changed, one added",
         [&](BASPeriod& p) {
             // Index 2 is the row whose id was kept in `third`. The row added on the next line
             // gets its id during the step, so this case leaves its expected texts empty and is
             // checked through parsed JSON instead.
             p.snapshotRows.edit(2).notes = "corrected";
             p.snapshotRows.push_back(transaction("LATE", -5, Date{7.4e8}));
         },
         "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t count = store->data().audit.size();
        ASSERT_TRUE(store->perform("Update BAS review", quarter.id, true, true, [&](AppData& d) {
            d.periods.modify_if([&](const BASPeriod& p) { return p.id == quarter.id; }, c.edit);
        })) << store->error().value_or("");
        const auto& audit = store->data().audit;
        // Two events: the one for the quarter, at index `count`, and the closing event after it.
        ASSERT_EQ(audit.size(), count + 2);
        const AuditEvent& event = audit[count];
        EXPECT_EQ(event.action, "Update BAS review [BAS]");
        EXPECT_EQ(event.entityID, quarter.id);
        EXPECT_LT(event.before.size() + event.after.size(), 2000u);
        if (!c.before.empty()) {
            EXPECT_EQ(event.before, c.before);
            EXPECT_EQ(event.after, c.after);
            continue;
        }
        const Json before = parseJson(event.before), after = parseJson(event.after);
        // The before side names the old row that differs and the old number of rows. The added row
        // has no old version, so it appears just on the after side, where the count is 3,001.
        EXPECT_EQ(before, (Json{{"snapshotRows", {{"count", 3000}, {"changedRows", {third.text()}}}}}));
        // The new row's id is read from the stored quarter, where it sits at index 3,000 behind
        // the original rows.
        const BASPeriod& now = *store->data().periods.find_if([&](const BASPeriod& p) { return p.id == quarter.id; });
        EXPECT_EQ(after, (Json{{"snapshotRows", {{"count", 3001}, {"changedRows", {third.text(), now.snapshotRows[3000].id.text()}}}}}));
    }
}

TEST_F(AuditTrail, ConfigurationAndProfiles) {
    const AppData before = store->data();
    // The expected texts come from copies of the old profiles with the same edits made by hand,
    // not from the Store's result.
    TaxProfile profile = before.profile;
    profile.state = "Queensland";
    BusinessProfile business = before.business;
    business.name = "Studio";
    const auto events = step("Save settings", [](AppData& d) {
        d.editWorkflow().setup.completed = true;
        d.profile.state = "Queensland";
        d.business.name = "Studio";
    });
    // An assertion, because the lines below index into the list. The four are the configuration,
    // the tax profile, the business profile and the closing event, and the two profiles have no
    // bracketed kind in their action.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], (Event{std::nullopt, "Save settings [configuration]", jsonText(before.workflow),
                               jsonText(store->data().workflow)}));
    EXPECT_EQ(events[1], (Event{std::nullopt, "Save settings", jsonText(before.profile), jsonText(profile)}));
    EXPECT_EQ(events[2], (Event{std::nullopt, "Save settings", jsonText(before.business), jsonText(business)}));

    // Set for the first time, the workflow section was null before.
    ASSERT_TRUE(store->perform("Clear", std::nullopt, false, false, [](AppData& d) { d.workflow.reset(); }));
    // `editWorkflow` creates the missing section, so merely asking for it is a recorded change
    // from null.
    const auto first = step("Set up", [](AppData& d) { d.editWorkflow(); });
    EXPECT_EQ(first[0].before, "null");
    EXPECT_EQ(first[0].action, "Set up [configuration]");

    // An edit taken back within the same step is no change.
    EXPECT_EQ(step("Edit and revert", [](AppData& d) {
                  d.profile.state = "Victoria";
                  d.profile.state = "Queensland";
              }),
              std::vector<Event>{closing("Edit and revert")});
}

// Column templates, the list of deleted companion ids and the difference between no workspace list
// and an empty one are saved without an event of their own.
TEST_F(AuditTrail, UnrecordedPartsGiveOnlyTheClosingEvent) {
    EXPECT_EQ(step("Save template", [](AppData& d) { d.templates["A|B"] = ColumnMapping{}; }),
              std::vector<Event>{closing("Save template")});
    EXPECT_EQ(step("Forget", [](AppData& d) { d.companionDeletedIDs->push_back(UUID::random()); }),
              std::vector<Event>{closing("Forget")});
    // The list has to be absent first. Otherwise the next step would remove a workspace, and that
    // is recorded.
    ASSERT_TRUE(store->perform("Clear", std::nullopt, false, false, [](AppData& d) { d.workspaces.reset(); }));
    EXPECT_EQ(step("Empty workspaces", [](AppData& d) { d.workspaces = RecordList<WorkspaceDefinition>{}; }),
              std::vector<Event>{closing("Empty workspaces")});
}

TEST_F(AuditTrail, RenamingATagRecordsTheTagAndEachTransactionItTouched) {
    const auto tagIndex = store->data().tags.index_if([](const Tag& t) { return t.name == "Fuel"; });
    // A negative index means no such tag, which must be ruled out before the cast to an unsigned
    // index below.
    ASSERT_GE(tagIndex, 0);
    const auto events = step("Rename tag", std::nullopt, [&](AppData& d) {
        d.tags.edit(static_cast<std::size_t>(tagIndex)).name = "Petrol";
        // The tag list is tested for emptiness first because rows may have no tags, and index 0
        // would then be out of range.
        d.transactions.modify_if([](const Transaction& t) { return !t.tags.empty() && t.tags[0] == "Fuel"; },
                                 [](Transaction& t) { t.tags[0] = "Petrol"; });
    }, false);
    ASSERT_EQ(events.size(), 3u);
    // The transaction's event comes before the tag's, although the step renames the tag first.
    EXPECT_EQ(events[0].action, "Rename tag");
    EXPECT_EQ(events[0].entity, store->data().transactions[1].id);
    EXPECT_EQ(events[1].action, "Rename tag [tag]");
    EXPECT_EQ(events[2], closing("Rename tag"));
}

TEST_F(AuditTrail, TheEventsReachTheDatabase) {
    step("Delete workspace", [](AppData& d) { d.workspaces->erase(0); });
    // The text is taken before reopening, since the Store is handed over on the next line.
    // Comparing the encoded lists covers every encoded field, including those that Event leaves
    // out.
    const std::string audit = encodeJsonText(store->data().audit);
    const auto reopened = reopen(store);
    EXPECT_EQ(encodeJsonText(reopened->data().audit), audit);
}

}  // namespace
