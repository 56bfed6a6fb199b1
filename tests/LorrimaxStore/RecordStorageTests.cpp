// Database rows: every kind saved and read back, only changed rows written, schema
// versions, unknown and undecodable rows, failed saves.
#include <limits>
#include <set>

#include "LorrimaxCore/model/AppError.hpp"
#include "StoreTestSupport.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// The tests compare the library at two levels: the whole of it as JSON text, which shows whether
// memory and file agree, and the single database rows before and after a step, which show what was
// really written.
class RecordStorage : public LibraryTest {
protected:
    // Rows written or removed by one step, audit rows left out.
    std::set<std::string> rowsTouchedBy(Store& store, const std::string& action, const Store::Change& change) {
        const auto before = rows();
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(store.perform(action, change)) << store.error().value_or("");
        const auto after = rows();
        std::set<std::string> keys;
        for (const auto& key : touched(before, after)) {
            // A removed row is missing from the later snapshot, so its kind has to be looked up in
            // the earlier one.
            const auto it = after.count(key) ? after.find(key) : before.find(key);
            // Steps add audit rows of their own, which would otherwise appear in the result next
            // to the records a test asks about.
            if (it->second.kind != "audit") keys.insert(key);
        }
        return keys;
    }

    // A metadata row holding the given JSON edits on top of an empty library's metadata.
    std::string metadataPayload(const std::function<void(Json&)>& edit) {
        // Starting from an encoded empty library keeps the fields that a test does not edit in
        // their usual form, so a refusal can be traced to the edit.
        Json metadata = encodeJson(AppData());
        edit(metadata);
        return dumpJson(metadata);
    }
};

TEST_F(RecordStorage, EveryKindIsSavedAsItsOwnRowAndReadBack) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const auto byKey = kinds(rows());
    const AppData& data = store->data();
    // A record's row is keyed by its id. The metadata row belongs to no single record and has a
    // fixed key instead.
    const std::vector<std::pair<std::string, std::string>> expected{
        {data.transactions[0].id.text(), "transaction"}, {data.tags[3].id.text(), "tag"},
        {data.merchants[0].id.text(), "merchant"},       {data.batches[0].id.text(), "batch"},
        {data.receipts[0].id.text(), "receipt"},         {data.rules[0].id.text(), "rule"},
        {data.periods[0].id.text(), "period"},           {data.tools[0].id.text(), "tool"},
        {data.assets[0].id.text(), "asset"},             {data.filters[0].id.text(), "filter"},
        {data.audit[0].id.text(), "audit"},              {"metadata", "metadata"},
    };
    for (const auto& [key, kind] : expected) {
        SCOPED_TRACE(kind);
        // An ASSERT, since at() on the next line would throw for a missing key.
        ASSERT_TRUE(byKey.count(key));
        EXPECT_EQ(byKey.at(key), kind);
    }
    // Each entity row is the entity's own JSON.
    EXPECT_EQ(rows().at(data.assets[0].id.text()).payload, jsonText(data.assets[0]));

    // The text is taken before the Store is reopened, because data refers into the Store that is
    // about to be replaced.
    const std::string saved = encodeJsonText(data);
    EXPECT_EQ(encodeJsonText(reopen(store)->data()), saved);
    // The library is opened once more, which shows that the reopening before it left the content
    // as it was.
    EXPECT_EQ(encodeJsonText(open()->data()), saved);
}

TEST_F(RecordStorage, EveryKindOfChangeSurvivesReopening) {
    struct Case {
        const char* action;
        std::function<void(AppData&)> change;
    };
    // The cases build on each other, so their order matters. The tag at index 3 is renamed before
    // it is deleted, the receipt is edited before it is erased, and a transaction is added before
    // the first one is removed.
    const Case cases[] = {
        {"Edit transaction", [](AppData& d) { d.transactions.edit(0).notes = "Client visit"; }},
        {"Add transaction", [](AppData& d) { d.transactions.push_back(transaction("UBER", -2300, Date{7.5e8})); }},
        {"Delete transaction", [](AppData& d) { d.transactions.erase(0); }},
        {"Rename tag", [](AppData& d) { d.tags.edit(3).name = "Petrol"; }},
        {"Delete tag", [](AppData& d) { d.tags.erase(3); }},
        {"Edit merchant", [](AppData& d) { d.merchants.edit(0).aliases.push_back("BP EXPRESS"); }},
        {"Edit batch", [](AppData& d) { d.batches.edit(0).warnings = {"Row 4 was skipped"}; }},
        {"Edit receipt", [](AppData& d) { d.receipts.edit(0).text = "TAX INVOICE"; }},
        {"Delete receipt", [](AppData& d) { d.receipts.erase(0); }},
        {"Edit rule", [](AppData& d) { d.rules.edit(0).enabled = false; }},
        {"Edit period", [](AppData& d) { d.periods.edit(0).checks = {"Review sales"}; }},
        {"Edit tool", [](AppData& d) { d.tools.edit(0).rate = 0.7; }},
        {"Delete asset", [](AppData& d) { d.assets.erase(0); }},
        {"Edit filter", [](AppData& d) { d.filters.edit(0).filter.tax = "Confirmed"; }},
        {"Edit profile", [](AppData& d) { d.profile.state = "Queensland"; }},
        {"Edit business", [](AppData& d) { d.business.basis = "Accrual"; }},
        {"Edit templates", [](AppData& d) { d.templates.clear(); }},
        {"Edit workspaces", [](AppData& d) { d.workspaces->edit(0).to = "2026-06-30"; }},
        {"Edit workflow", [](AppData& d) { d.editWorkflow().setup.completed = true; }},
        {"Edit companion", [](AppData& d) { d.companionDeletedIDs.reset(); }},
    };
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(store->perform(c.action, c.change)) << store->error().value_or("");
        const std::string saved = encodeJsonText(store->data());
        // The next case then works on a library that was read from the file, not on one still in
        // memory from the step before.
        store = reopen(store);
        EXPECT_EQ(encodeJsonText(store->data()), saved);
    }
}

TEST_F(RecordStorage, EveryListKeepsItsOrderAcrossUndoAndReopening) {
    // The order of each list as ids, for the lists screens show in stored order.
    const auto order = [](const AppData& d) {
        std::string out;
        const auto list = [&](const char* name, const auto& records) {
            out += name;
            // Eight characters of the id are enough to tell the few records apart and keep a
            // failure message short.
            for (const auto& r : records) out += " " + r.id.text().substr(0, 8);
            out += "\n";
        };
        list("tools", d.tools), list("assets", d.assets), list("transactions", d.transactions);
        list("receipts", d.receipts), list("rules", d.rules);
        return out;
    };
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", [](AppData& d) {
        // Eight records of each kind leave room for the indexes used below, even after earlier
        // cases have removed some. The tools, for example, go from 8 to 7 to 6 before one is
        // inserted at index 2.
        for (int i = 0; i < 8; ++i) {
            TaxToolRecord tool;
            tool.label = "Home office " + std::to_string(i);
            d.tools.push_back(tool);
            Asset asset;
            asset.name = "Laptop " + std::to_string(i);
            d.assets.push_back(asset);
            d.transactions.push_back(transaction("SHOP " + std::to_string(i), -100 - i, Date{7.4e8 + i}));
            Receipt receipt;
            receipt.filename = "r" + std::to_string(i) + ".pdf";
            d.receipts.push_back(receipt);
            Rule rule;
            rule.name = "Rule " + std::to_string(i);
            d.rules.push_back(rule);
        }
    }));
    const auto moveToFront = [](auto& list, std::size_t from) {
        // This has to be a copy: erase removes the element from the list before it is inserted
        // again at the front.
        const auto record = list[from];
        list.erase(from);
        list.insert(0, record);
    };
    struct Case {
        const char* name;
        std::function<void(AppData&)> change;
    };
    // Made once, so that a change done twice adds the same record.
    const Rule addedRule;
    const TaxToolRecord addedTool;
    // Each case is done, undone, reopened, done again and reopened. The second change stays, so
    // the next case starts from the list this one leaves behind.
    const Case cases[] = {
        {"delete the first ledger record", [](AppData& d) { d.tools.erase(0); }},
        {"delete a middle car record", [](AppData& d) { d.tools.erase(3); }},
        {"delete the last asset", [](AppData& d) { d.assets.erase(d.assets.size() - 1); }},
        {"delete two assets apart", [](AppData& d) {
             // The higher index goes first. Erasing 1 before 4 would move the later assets down by
             // one, and index 4 would then name another asset.
             d.assets.erase(4);
             d.assets.erase(1);
         }},
        {"delete transactions and a receipt", [](AppData& d) {
             d.transactions.erase(2);
             // After the first erase the next transaction has moved to index 2, so the two calls
             // remove the neighbours that stood at 2 and 3.
             d.transactions.erase(2);
             d.receipts.erase(5);
         }},
        {"delete one and add another", [&](AppData& d) {
             d.rules.erase(2);
             d.rules.push_back(addedRule);
         }},
        {"add a record between two", [&](AppData& d) { d.tools.insert(2, addedTool); }},
        {"move a record to the front", [&](AppData& d) { moveToFront(d.assets, 3); }},
        {"swap two records", [](AppData& d) {
             // The first rule is copied before its place is overwritten; otherwise both places
             // would end up with the same rule.
             const auto first = d.rules[1];
             d.rules.set(1, d.rules[4]);
             d.rules.set(4, first);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both orders are kept as text, since the Store behind them is replaced twice in this
        // round.
        const std::string before = order(store->data());
        ASSERT_TRUE(store->perform("Delete " + std::string(c.name), c.change)) << store->error().value_or("");
        const std::string changed = order(store->data());
        ASSERT_TRUE(store->undo()) << store->error().value_or("");
        EXPECT_EQ(order(store->data()), before);
        store = reopen(store);
        EXPECT_EQ(order(store->data()), before) << "after the undo and a restart";
        // The change is applied a second time to the restored library and must give the same order
        // as before. This is why the added rule and tool are made outside the lambdas: a new
        // record made here would have another id.
        ASSERT_TRUE(store->perform("Delete " + std::string(c.name), c.change)) << store->error().value_or("");
        store = reopen(store);
        EXPECT_EQ(order(store->data()), changed) << "after the change and a restart";
    }
}

TEST_F(RecordStorage, AStepWritesOnlyTheRowsThatChanged) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", [](AppData& d) {
        addOneOfEveryKind(d);
        d.transactions.push_back(transaction("UBER", -2300, Date{7.5e8}));
        Receipt second;
        second.filename = "second.pdf";
        d.receipts.push_back(second);
    }));
    const AppData& data = store->data();
    // The keys are copied as text while the records still exist; the receipt at index 1 is deleted
    // further down.
    const std::string firstTransaction = data.transactions[0].id.text();
    const std::string plainReceipt = data.receipts[1].id.text();  // not known to the companion
    const std::string filter = data.filters[0].id.text();

    EXPECT_EQ(rowsTouchedBy(*store, "Update transaction", [](AppData& d) { d.transactions.edit(0).notes = "Checked"; }),
              std::set<std::string>{firstTransaction});
    // Templates have no rows of their own. They are part of the metadata row, so a change to one
    // of them rewrites that row and no other.
    EXPECT_EQ(rowsTouchedBy(*store, "Save template",
                            [](AppData& d) { d.templates["Date|Description|Amount"].balance = 3; }),
              std::set<std::string>{"metadata"});
    EXPECT_EQ(rowsTouchedBy(*store, "Rename filter", [](AppData& d) { d.filters.edit(0).name = "Petrol"; }),
              std::set<std::string>{filter});
    // A deletion counts as touching a row, so the removed receipt's key is expected here. Its
    // neighbours must not be written again.
    EXPECT_EQ(rowsTouchedBy(*store, "Delete receipt", [](AppData& d) { d.receipts.erase(1); }),
              std::set<std::string>{plainReceipt});
    EXPECT_EQ(rowsTouchedBy(*store, "Nothing", [](AppData&) {}), std::set<std::string>{});
    // A copy that equals its previous version is not a change.
    EXPECT_EQ(rowsTouchedBy(*store, "Same again", [](AppData& d) { d.tags.set(0, Tag(d.tags[0])); }),
              std::set<std::string>{});
}

// A changed record replaces its own row in place; a row gone from the file behind the Store
// (the file changed under it) is written again where it was, so the list keeps its order.
TEST_F(RecordStorage, AChangedRecordReplacesItsRowInPlaceEvenWhenTheRowWentMissing) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add", [](AppData& d) {
        for (int i = 0; i < 3; ++i) d.transactions.push_back(transaction("SHOP " + std::to_string(i), -100 - i, Date{7e8 + i}));
    }));
    const std::string first = store->data().transactions[0].id.text(), second = store->data().transactions[1].id.text();
    // The rowid is read from the file through a read-only connection of its own, so it shows what
    // was saved and not what the Store holds in memory. A key that is not found gives 0, which
    // would not match the rowid of a saved row.
    const auto rowidOf = [&](const std::string& key) {
        std::int64_t rowid = 0;
        for (const auto& row : LibraryDatabase(root() / "Lorrimax.store", LibraryDatabase::Mode::readOnly).fetchAll())
            if (row.key == key) rowid = row.rowid;
        return rowid;
    };
    const std::int64_t firstRowid = rowidOf(first), secondRowid = rowidOf(second);

    ASSERT_TRUE(store->perform("Update transaction", [](AppData& d) { d.transactions.edit(1).notes = "kept in place"; }));
    // An unchanged rowid shows that the record kept its place. Deleting the row and adding a new
    // one at the end would give it a higher rowid and move it to the end of the list.
    EXPECT_EQ(rowidOf(second), secondRowid);
    EXPECT_EQ(rows().at(second).kind, "transaction");

    // The row is removed through SQL, so the Store is not told and still takes it to exist. The
    // key is a UUID in text form and needs no escaping inside the quotes.
    sql("DELETE FROM StoredRecord WHERE key = '" + first + "'");
    ASSERT_TRUE(store->perform("Update transaction", [](AppData& d) { d.transactions.edit(0).notes = "written again"; }))
        << store->error().value_or("");
    // The missing row comes back under its old rowid, ahead of the other two, so after reopening
    // the transaction is still the first of three.
    EXPECT_EQ(rowidOf(first), firstRowid);
    const auto reopened = reopen(store);
    ASSERT_EQ(reopened->data().transactions.size(), 3u);
    EXPECT_EQ(reopened->data().transactions[0].id.text(), first);
    EXPECT_EQ(reopened->data().transactions[0].notes, "written again");
    EXPECT_EQ(reopened->data().transactions[1].notes, "kept in place");
}

TEST_F(RecordStorage, EachStepAddsOnlyItsOwnAuditRows) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add", [](AppData& d) { d.transactions.push_back(transaction("A", -100, Date{7e8})); }));
    // Taken after the first step, so that the audit rows of adding the transaction are not
    // counted.
    const auto before = rows();
    ASSERT_TRUE(store->perform("Update transaction", [](AppData& d) { d.transactions.edit(0).notes = "n"; }));
    std::size_t newAuditRows = 0;
    // The comparison counts as 1 or 0. Looking each key up in the current rows works because this
    // step removes none; at() would throw for a removed one.
    for (const auto& key : touched(before, rows())) newAuditRows += rows().at(key).kind == "audit";
    EXPECT_EQ(newAuditRows, 2u);  // the transaction's event and the closing event
}

TEST_F(RecordStorage, SchemaVersionsOneToThreeAreReadNewerAndOlderAreRefused) {
    struct Case {
        std::int64_t version;
        bool readable;
    };
    // The range is tested on both sides: 1 and 3 are the outermost versions that are read, while 0
    // and 4 lie just outside and are refused with the same message.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{3, true}, Case{4, false}}) {
        SCOPED_TRACE(c.version);
        // Each version starts without the files of the one before, so no earlier row can affect
        // the result.
        std::filesystem::remove_all(root());
        writeRow("metadata", "metadata", metadataPayload([&](Json& m) {
                     m["schemaVersion"] = c.version;
                     // A value that is not the default shows that the stored metadata was really
                     // decoded and not replaced by an empty library's.
                     m["profile"]["state"] = "Tasmania";
                 }));
        if (c.readable) {
            const auto library = Store::prepareOpen(root());
            ASSERT_TRUE(library);
            // Versions 1 and 2 are also reported as 3 once loaded, so the rest of the program sees
            // a single version.
            EXPECT_EQ(library->schemaVersion, 3);
            EXPECT_EQ(library->profile.state, "Tasmania");
            EXPECT_EQ(open()->data().profile.state, "Tasmania");
        } else {
            // The first attempt goes through prepareOpen and the second through open, since both
            // ways into a library have to refuse it.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    if (attempt == 0)
                        Store::prepareOpen(root());
                    else
                        open();
                    // Reached only if nothing was thrown; without it a library that opens by
                    // mistake would pass unnoticed.
                    ADD_FAILURE() << "opened";
                } catch (const AppError& error) {
                    EXPECT_STREQ(error.what(), "This database requires a newer wexlet version.");
                }
            }
        }
    }
}

TEST_F(RecordStorage, ANewerLibraryIsNamedAsSuchEvenWhenItsRowsHaveAnotherShape) {
    // This row cannot be decoded. The version therefore has to be checked before the records are,
    // or the user would get a decoding error in place of the advice about the version.
    writeRow(UUID::random().text(), "transaction", R"({"id":"not in this version's form"})");
    writeRow("metadata", "metadata", R"({"schemaVersion":4,"vault":{}})");
    try {
        Store::prepareOpen(root());
        ADD_FAILURE() << "opened";
    } catch (const AppError& error) {
        EXPECT_STREQ(error.what(), "This database requires a newer wexlet version.");
    }
}

TEST_F(RecordStorage, WithoutAMetadataRowTheLibraryHasTheDefaults) {
    Tag tag;
    tag.name = "Fuel";
    writeRow(tag.id.text(), "tag", jsonText(tag));
    const auto library = Store::prepareOpen(root());
    ASSERT_TRUE(library);
    // Just the stored tag is there, so a missing metadata row does not cause other tags to be
    // added to those in the file.
    ASSERT_EQ(library->tags.size(), 1u);
    EXPECT_EQ(library->tags[0], tag);
    EXPECT_EQ(jsonText(library->profile), jsonText(TaxProfile()));
    EXPECT_EQ(jsonText(library->business), jsonText(BusinessProfile()));
    EXPECT_TRUE(library->templates.empty());
    // Workspaces and workflow are optional and stay absent here, which is not the same as being
    // present and empty.
    EXPECT_FALSE(library->workspaces);
    EXPECT_FALSE(library->workflow);
}

TEST_F(RecordStorage, RowsOfUnknownKindsAreIgnoredAndSurviveEverySave) {
    // The payload is deliberately not JSON: the kind has to be looked at first, since any attempt
    // to decode this row would fail and refuse the library.
    writeRow("gadget-1", "gadget", "not even JSON");
    auto store = open();
    const StoredRecord unknown = rows().at("gadget-1");
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    // Replacing the whole library removes the rows of the records added before. The unknown row
    // must be left out of that removal, although nothing in memory stands for it.
    ASSERT_TRUE(store->perform("Delete everything", [](AppData& d) { d = AppData(); }));
    const auto after = rows();
    ASSERT_TRUE(after.count("gadget-1"));
    EXPECT_EQ(after.at("gadget-1").payload, unknown.payload);
    // An unchanged time shows that the row was left alone, not written again with the same
    // content.
    EXPECT_EQ(after.at("gadget-1").modifiedAt, unknown.modifiedAt);
    EXPECT_EQ(after.at("gadget-1").kind, "gadget");
}

TEST_F(RecordStorage, OneUndecodableRowRefusesTheWholeLibrary) {
    {
        // The inner block closes this Store before the row is damaged, so that no open Store is at
        // work on the file while it is changed from outside.
        auto store = open();
        ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    }
    // The lambda is called on the spot and gives the key of the first asset row, so that the same
    // row can be damaged again in each round.
    const std::string assetKey = [&] {
        for (const auto& [key, row] : rows())
            if (row.kind == "asset") return key;
        return std::string();
    }();
    // The payloads fail at different stages: the first is valid JSON whose id cannot be read, the
    // second cannot be parsed at all.
    for (const char* payload : {R"({"id":"not-a-uuid"})", "{broken", ""}) {
        SCOPED_TRACE(payload);
        writeRow(assetKey, "asset", payload);
        const auto before = rows();
        EXPECT_THROW(Store::prepareOpen(root()), DecodingError);
        EXPECT_THROW(open(), DecodingError);
        // The refusal must not repair, drop or rewrite anything: the file stays exactly as it was
        // found, with the damaged row in it.
        EXPECT_TRUE(touched(before, rows()).empty());
    }
}

TEST_F(RecordStorage, AFailedSaveLeavesMemoryAndDatabaseAsTheyWere) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const std::string library = encodeJsonText(store->data());
    const auto before = rows();
    // The trigger aborts any insert into the table with the message that SQLite gives for a full
    // disk. The step below adds a tag, which needs a new row, so it is sure to run into it.
    sql("CREATE TRIGGER full BEFORE INSERT ON StoredRecord BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");

    Tag tag;
    tag.name = "Parking";
    EXPECT_FALSE(store->perform("Add tag", [&](AppData& d) {
        d.tags.push_back(tag);
        // The step also edits an existing record, so the test can show that this part is taken
        // back together with the tag that could not be inserted.
        d.transactions.edit(0).notes = "changed with the tag";
    }));
    EXPECT_EQ(store->error(), "The library database could not be saved: database or disk is full.");
    EXPECT_EQ(encodeJsonText(store->data()), library);
    EXPECT_TRUE(touched(before, rows()).empty());
    // The notice still names the last step that succeeded; a failed one does not replace it.
    EXPECT_EQ(store->notice(), "Add records");

    // The Store still knows which rows exist: once the fault is gone the same change lands whole.
    sql("DROP TRIGGER full");
    // The same tag object with the same id is used again, so a trace of it left behind by the
    // failed step would show up as a duplicate.
    ASSERT_TRUE(store->perform("Add tag", [&](AppData& d) {
        d.tags.push_back(tag);
        d.transactions.edit(0).notes = "changed with the tag";
    }));
    const std::string saved = encodeJsonText(store->data());
    const auto reopened = reopen(store);
    EXPECT_EQ(encodeJsonText(reopened->data()), saved);
    EXPECT_EQ(reopened->data().transactions[0].notes, "changed with the tag");
}

TEST_F(RecordStorage, RecordsThatShareAnIdentifierAreRefused) {
    auto store = open();
    ASSERT_TRUE(store->perform("Add records", addOneOfEveryKind));
    const auto before = rows();
    const std::string library = encodeJsonText(store->data());
    struct Case {
        const char* what;
        std::function<void(AppData&)> change;
        const char* message;
    };
    // Ids must be unique across the kinds as well as within one, because the id alone is the key
    // of the row: a receipt and a transaction with the same id would compete for a single row.
    const Case cases[] = {
        {"a receipt with a transaction's id",
         [](AppData& d) {
             Receipt r;
             r.id = d.transactions[0].id;
             d.receipts.push_back(r);
         },
         "Two records of the library share one identifier. The change was not saved."},
        {"a second tag with an existing tag's id",
         [](AppData& d) {
             Tag t;
             t.id = d.tags[0].id;
             t.name = "Other";
             d.tags.push_back(t);
         },
         "Two records of the library share one identifier. The change was not saved."},
        {"the same shared receipt twice", [](AppData& d) { d.receipts.push_back(d.receipts.pointer(0)); },
         "Two records of the library share one identifier. The change was not saved."},
        {"two new transactions with one id",
         [](AppData& d) {
             Transaction t = transaction("A", -100, Date{7e8});
             d.transactions.push_back(t);
             // Both copies carry the id made for t, and neither is in the library yet, so the
             // clash lies entirely within the new records of one step.
             d.transactions.push_back(t);
         },
         "Two transactions share one identifier. The change was not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(store->perform("Add", c.change));
        EXPECT_EQ(store->error(), c.message);
        // The Store outlives all the cases, so a refused change that left something in memory
        // would also spoil the ones after it.
        EXPECT_EQ(encodeJsonText(store->data()), library);
        EXPECT_TRUE(touched(before, rows()).empty());
    }
    // Moving an id from one kind to another within one step is a removal and an addition.
    ASSERT_TRUE(store->perform("Turn the asset into a receipt", [](AppData& d) {
        Receipt r;
        // The id is taken before the asset is erased, while it can still be read. When the step
        // ends just the receipt uses it, so the rule about unique ids holds.
        r.id = d.assets[0].id;
        d.assets.erase(0);
        d.receipts.push_back(r);
    })) << store->error().value_or("");
    const std::string saved = encodeJsonText(store->data());
    EXPECT_EQ(encodeJsonText(reopen(store)->data()), saved);
}

}  // namespace

namespace {

TEST_F(RecordStorage, ARecordWithoutAJSONFormRefusesTheStep) {
    auto store = open();
    const auto before = rows();
    TaxToolRecord tool;
    // JSON has no notation for NaN, so a record with this rate cannot be turned into a row.
    tool.rate = std::numeric_limits<double>::quiet_NaN();
    std::string expected;
    // The expected message is taken from encoding the record directly, so the test checks that the
    // Store passes it on and does not depend on its wording.
    try {
        encodeJsonText(tool);
    } catch (const EncodingError& error) {
        expected = error.what();
    }
    // If encoding did not throw, the text would still be empty and the comparison with the Store's
    // error would mean nothing.
    ASSERT_FALSE(expected.empty());
    EXPECT_FALSE(store->perform("Add estimate", [&](AppData& d) { d.tools.push_back(tool); }));
    EXPECT_EQ(store->error(), expected);
    // The tool must not stay in memory either, or the library would hold a record that it could
    // not save.
    EXPECT_TRUE(store->data().tools.empty());
    EXPECT_TRUE(touched(before, rows()).empty());
}

}  // namespace
