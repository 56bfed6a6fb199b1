// The workflow section through the Store: local profile, sources and the merchant catalogue.
#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "OperationsTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Adds a second temporary folder, apart from the library's own, for the files a test hands to the
// store to import.
class WorkflowOperations : public OperationsTest {
protected:
    TemporaryFolder picked;

    // A filled-in profile whose currency is NZD, so a test can tell a value taken from it from the
    // AUD default. The country is not set and keeps its default.
    UserSetup profile(const std::string& name) const {
        UserSetup s;
        s.name = name;
        s.region = "Queensland";
        s.occupation = "Nurse";
        s.industry = "Health";
        s.employment = "Contractor";
        s.indirectTaxRegistered = true;
        s.currency = "NZD";
        s.completed = true;
        return s;
    }

    // A complete catalogue entry whose names derive from the id: "shop-1" gives "Shop shop-1" and
    // the alias "SHOP shop-1", so different ids do not share an alias. The key "ignored" belongs
    // to no field the tests read and must not stop an import.
    static Json entry(const std::string& id, const std::string& version = "2027-01") {
        return Json{{"id", id},         {"canonical", "Shop " + id}, {"aliases", {"SHOP " + id}}, {"country", "Australia"},
                    {"tag", "Groceries"}, {"functional", "Food"},     {"confidence", "High"},     {"mixedRisk", false},
                    {"version", version}, {"ignored", 1}};
    }

    // The random part of the name keeps several files of one test from overwriting each other.
    std::filesystem::path catalogueFile(const std::string& text) {
        const auto file = picked / ("catalogue-" + UUID::random().text() + ".json");
        writeFile(file, text);
        return file;
    }
};

TEST_F(WorkflowOperations, TheProfileIsSavedWithItsOwnerMappingsAndWorkspaceDates) {
    change([](AppData& d) {
        // With the section gone, the business profile is the one place left that holds the
        // registration, and setup() has to read it from there.
        d.workflow.reset();
        d.business.registered = true;
    });
    // Without a section: the default profile, with the registration of the business profile.
    EXPECT_EQ(store->setup().country, Country::australia);
    EXPECT_EQ(store->setup().currency, "AUD");
    EXPECT_TRUE(store->setup().indirectTaxRegistered);

    // Set against the business profile, which is registered, so the save must carry the profile's
    // answer over to it. The empty name makes the first owner "Me".
    UserSetup unnamed = profile("");
    unnamed.indirectTaxRegistered = false;
    store->saveSetup(unnamed);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Update local profile");
    const AppData& d = store->data();
    ASSERT_TRUE(d.workflow);
    ASSERT_EQ(d.workflow->owners.size(), 1u);
    EXPECT_EQ(d.workflow->owners[0].name, "Me");
    EXPECT_EQ(d.workflow->owners[0].kind, "Person");
    const LocalJurisdiction australia(Country::australia);
    // Worked out from today's date with the same jurisdiction class, so the expected mappings and
    // dates do not go stale as years pass.
    const std::int64_t year = australia.year(Date::now());
    const auto builtIn = australia.mappings(year);
    // Must stop the test on a mismatch, because the loop below indexes both lists by the same
    // position.
    ASSERT_EQ(d.workflow->mappings.size(), builtIn.size());
    for (std::size_t i = 0; i < builtIn.size(); ++i) EXPECT_EQ(d.workflow->mappings[i].tag, builtIn[i].tag);
    EXPECT_FALSE(d.business.registered);
    EXPECT_FALSE(store->setup().indirectTaxRegistered);
    EXPECT_EQ(d.profile.state, "Queensland");
    EXPECT_EQ(d.profile.role, "Nurse");
    EXPECT_EQ(d.profile.industry, "Health");
    EXPECT_EQ(d.profile.employment, "Contractor");
    // No transactions yet: every workspace covers the current financial year in the profile's currency.
    const DayRange range = australia.range(year);
    for (const WorkspaceDefinition& w : *d.workspaces) {
        EXPECT_EQ(w.from, Day::text(range.start));
        // The end of the range is the first day after the year, while a workspace stores its last
        // day. A year ending at 2025-07-01 therefore gives 2025-06-30.
        EXPECT_EQ(w.to, Day::text(Calendar::addingDays(range.end, -1)));
        EXPECT_EQ(w.currency, "NZD");
    }

    // A second save adds no owner and, with transactions, leaves the workspaces alone.
    change([](AppData& lib) {
        // One transaction is enough to stop a save from resetting the workspace dates; 2020-01-01
        // is a marker that would be lost if it did.
        lib.transactions.push_back(transaction("SHOP", -100, Calendar::date(2024, 8, 1)));
        lib.workspaces->edit(0).from = "2020-01-01";
    });
    store->saveSetup(profile("Robin"));
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->data().workflow->owners.size(), 1u);
    EXPECT_EQ((*store->data().workspaces)[0].from, "2020-01-01");
    // profile() is registered, so the flag turns back on and the first save's false does not
    // stick.
    EXPECT_TRUE(store->setup().indirectTaxRegistered);
    EXPECT_EQ(store->setup().name, "Robin");

    // A named profile names its first owner.
    change([](AppData& lib) { lib.editWorkflow().owners.clear(); });
    // The list was emptied above, so this save has to make a first owner again and takes the name
    // from the profile.
    store->saveSetup(profile("Robin"));
    EXPECT_EQ(store->data().workflow->owners[0].name, "Robin");
}

TEST_F(WorkflowOperations, TheBusinessProfileIsSavedWithItsRegistrationInTheLocalProfile) {
    change([](AppData& d) { d.workflow.reset(); });
    BusinessProfile business;
    business.name = "Harbour Studio";
    business.abn = "51 824 753 556";
    business.registered = true;
    business.basis = "Non-cash";
    ASSERT_TRUE(store->saveBusiness(business)) << store->error().value_or("");
    EXPECT_EQ(store->notice(), "Update business profile");
    // Comparing the encoded text covers each field that is written, not just those set above.
    EXPECT_EQ(jsonText(store->data().business), jsonText(business));
    // Without a section the default one is made, holding the registration.
    ASSERT_TRUE(store->data().workflow);
    // Expected is the default setup with one flag changed, so other business details leaking into
    // the local profile would fail the comparison.
    UserSetup expected = WorkflowData().setup;
    expected.indirectTaxRegistered = true;
    EXPECT_EQ(jsonText(store->data().workflow->setup), jsonText(expected));
    EXPECT_TRUE(store->setup().indirectTaxRegistered);

    // The section exists by now, so this save takes the other path: it updates the flag in place
    // instead of making a section.
    business.registered = false;
    business.basis = "Cash";
    ASSERT_TRUE(store->saveBusiness(business));
    EXPECT_FALSE(store->data().workflow->setup.indirectTaxRegistered);
    EXPECT_EQ(store->data().business.basis, "Cash");
    // prepareOpen() reads the library folder again, so this shows that the registration reached
    // the file and not only the store's memory.
    EXPECT_EQ(jsonText(*Store::prepareOpen(root())->workflow), jsonText(*store->data().workflow));
}

TEST_F(WorkflowOperations, ALockedQuarterKeepsTheBusinessWorkspaceAndBasis) {
    BASPeriod locked;
    locked.business = "Business";
    locked.year = 2024;
    locked.quarter = 1;
    locked.locked = true;
    locked.status = "Locked";
    change([&](AppData& d) {
        // Taken from the profile in the library, so the locked quarter and the current business
        // agree before the first edit.
        locked.businessProfileSnapshot = d.business;
        d.periods.push_back(locked);
    });
    const BusinessProfile saved = store->data().business;
    // Each case starts from the same saved profile and differs only in what its function changes,
    // so a refusal can be put down to that field.
    const auto edited = [&](const std::function<void(BusinessProfile&)>& edit) {
        BusinessProfile b = saved;
        edit(b);
        return b;
    };
    struct Case {
        const char* name;
        BusinessProfile business;
        bool accepted;
    };
    // The accepted case comes last because it alone changes the stored profile. Name and
    // registration may change while a quarter is locked; basis and workspace may not.
    const Case cases[] = {
        {"basis", edited([](BusinessProfile& b) { b.basis = "Non-cash"; }), false},
        {"workspace", edited([](BusinessProfile& b) { b.workspace = "Consulting"; }), false},
        {"name and registration", edited([](BusinessProfile& b) {
             b.name = "Harbour Studio";
             b.registered = true;
         }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setError(std::nullopt);
        const std::string library = encodeJsonText(store->data());
        EXPECT_EQ(store->saveBusiness(c.business), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(jsonText(store->data().business), jsonText(c.business));
            EXPECT_TRUE(store->setup().indirectTaxRegistered);
        } else {
            EXPECT_EQ(store->error(), "Reopen locked quarters before changing the business workspace or accounting basis.");
            // Includes the audit trail, so a refused save may not record an event either.
            EXPECT_EQ(encodeJsonText(store->data()), library);
        }
    }
}

TEST_F(WorkflowOperations, SourcesAreAssignedInTheirCurrency) {
    // The source is handed straight to the store and is not in the workflow's list of sources. Its
    // currency and owner are what the assignment goes by.
    FinancialSource card;
    card.ownerID = UUID::random();
    card.currency = "AUD";
    Transaction aud = transaction("COLES", -100, Calendar::date(2024, 8, 1));
    Transaction usd = transaction("AMAZON US", -900, Calendar::date(2024, 8, 2));
    aud.currency = "AUD";
    usd.currency = "USD";
    change([&](AppData& d) {
        d.transactions.push_back(aud);
        d.transactions.push_back(usd);
    });
    // One transaction in another currency refuses the whole request. The AUD row would fit on its
    // own, but must stay unassigned too.
    store->assignSource({aud.id, usd.id}, card);
    EXPECT_EQ(store->error(), "Select transactions in the same currency as this source.");
    EXPECT_FALSE(store->data().transactions[0].financialSourceID);

    store->setError(std::nullopt);
    // The unknown id is passed over and the AUD row is still assigned. It takes the source's owner
    // along with the source.
    store->assignSource({aud.id, UUID::random()}, card);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Assign owner and source");
    EXPECT_EQ(store->data().transactions[0].financialSourceID, card.id);
    EXPECT_EQ(store->data().transactions[0].ownerID, card.ownerID);
    EXPECT_FALSE(store->data().transactions[1].financialSourceID);
}

TEST_F(WorkflowOperations, MergingASourceMovesEverythingThatNamesIt) {
    const UUID owner = UUID::random();
    FinancialSource old, kept, other;
    // All three get the same owner, then other gets one of its own below. Their currencies are
    // left at the default, so other differs from old in the owner alone.
    for (FinancialSource* s : {&old, &kept, &other}) s->ownerID = owner;
    old.name = "Old card";
    kept.name = "Everyday";
    other.ownerID = UUID::random();
    Transaction t = transaction("COLES", -100, Calendar::date(2024, 8, 1));
    t.financialSourceID = old.id;
    Receipt r;
    r.financialSourceID = old.id;
    SavedFilter f;
    f.filter.financialSourceID = old.id;
    WorkspaceDefinition w;
    w.name = "Cards";
    // The workspace names both sources, and the old one twice. Replacing old by kept gives kept
    // three times, which has to shrink to one.
    w.sourceIDs = std::vector<UUID>{old.id, kept.id, old.id};
    change([&](AppData& d) {
        for (const auto& s : {old, kept, other}) d.editWorkflow().sources.push_back(s);
        d.transactions.push_back(t);
        d.receipts.push_back(r);
        d.filters.push_back(f);
        d.workspaces->push_back(w);
    });
    // Taken without the audit trail, so the refusals below are checked for changes to the records
    // alone.
    const std::string library = withoutAudit(store->data());

    struct Refusal {
        const FinancialSource* from;
        const FinancialSource* into;
        const char* error;
    };
    const Refusal refusals[] = {
        {&old, &old, "A financial source cannot be merged into itself."},
        {&old, &other, "Sources can merge only when their owner and currency agree."},
    };
    for (const Refusal& c : refusals) {
        store->setError(std::nullopt);
        // A refusal must come before the first reference is moved; otherwise the library would be
        // left half merged.
        store->mergeSource(*c.from, *c.into);
        EXPECT_EQ(store->error(), c.error);
        EXPECT_EQ(withoutAudit(store->data()), library);
    }

    store->setError(std::nullopt);
    store->mergeSource(old, kept);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->notice(), "Merge financial sources");
    const AppData& d = store->data();
    EXPECT_EQ(d.transactions.back().financialSourceID, kept.id);
    EXPECT_EQ(d.receipts[0].financialSourceID, kept.id);
    EXPECT_EQ(d.filters.back().filter.financialSourceID, kept.id);
    EXPECT_EQ(d.workspaces->back().sourceIDs, std::vector<UUID>{kept.id});
    // Only old is removed from the three, which brings kept to the front with its own name.
    ASSERT_EQ(d.workflow->sources.size(), 2u);
    EXPECT_EQ(d.workflow->sources[0].id, kept.id);
    EXPECT_EQ(d.workflow->sources[0].name, "Everyday");
}

TEST_F(WorkflowOperations, ACatalogueFileReplacesAndAddsEntries) {
    MerchantKnowledge bundled;
    bundled.id = "bundled-1";
    bundled.canonical = "Bundled";
    bundled.aliases = {"BUNDLED"};
    bundled.tag = "Shopping";
    // Copied from the bundled entry except for the id, so the canonical name shows later whether
    // the file's version took its place.
    MerchantKnowledge replaced = bundled;
    replaced.id = "shop-1";
    change([&](AppData& d) {
        d.editWorkflow().catalogue.push_back(replaced);
        d.editWorkflow().catalogue.push_back(bundled);
    });

    const auto file = catalogueFile(Json::array({entry("shop-1"), entry("shop-2")}).dump());
    // Importing the same file twice must give the same result as once, with entries matched by id
    // and not added again.
    for (int time = 0; time < 2; ++time) {
        store->importCatalogue(file);
        ASSERT_FALSE(store->error()) << *store->error();
    }
    EXPECT_EQ(store->notice(), "Update merchant catalogue");
    const WorkflowData& w = *store->data().workflow;
    // Two entries at the start, one of them replaced and one new, make three. The replaced entry
    // does not keep its old place: shop-1 was first and now follows bundled-1.
    ASSERT_EQ(w.catalogue.size(), 3u);
    EXPECT_EQ(w.catalogue[0].id, "bundled-1");
    EXPECT_EQ(w.catalogue[1].id, "shop-1");
    EXPECT_EQ(w.catalogue[1].canonical, "Shop shop-1");
    EXPECT_EQ(w.catalogue[2].id, "shop-2");
    EXPECT_EQ(w.catalogueVersion, "2027-01");

    // An empty list is valid. It removes nothing, and with no entry to supply a version the
    // catalogue is marked Custom.
    store->importCatalogue(catalogueFile("[]"));
    ASSERT_FALSE(store->error());
    EXPECT_EQ(store->data().workflow->catalogueVersion, "Custom");
    EXPECT_EQ(store->data().workflow->catalogue.size(), 3u);
}

TEST_F(WorkflowOperations, AnInvalidCatalogueChangesNothing) {
    Json many = Json::array();
    // Both sides of the size limit: ids m-0 to m-9999 make 10,000 entries, which are written out
    // before one more brings the list to 10,001.
    for (int i = 0; i < 10'000; ++i) many.push_back(entry("m-" + std::to_string(i)));
    const auto largest = catalogueFile(many.dump());
    many.push_back(entry("m-10000"));
    const auto tooMany = catalogueFile(many.dump());

    // Each entry starts valid and breaks one rule. Emptied values are meant to reach the
    // catalogue's own check, while the erased key already fails in decoding.
    Json noCanonical = entry("a"), noAlias = entry("b"), noTag = entry("c"), noKey = entry("d");
    noCanonical["canonical"] = "";
    noAlias["aliases"] = Json::array();
    noTag["tag"] = "";
    noKey.erase("mixedRisk");
    const std::string invalid = "Invalid merchant catalogue.";
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::optional<std::string> error;  // nothing: the decoder's own sentence
    };
    // The catalogue files are written while this table is built, so they exist before the first
    // import. The last path is left without a file on purpose.
    const Case cases[] = {
        {"10,001 entries", tooMany, invalid},
        {"duplicate ids", catalogueFile(Json::array({entry("x"), entry("x")}).dump()), invalid},
        {"no canonical name", catalogueFile(Json::array({noCanonical}).dump()), invalid},
        {"no alias", catalogueFile(Json::array({noAlias}).dump()), invalid},
        {"no tag", catalogueFile(Json::array({noTag}).dump()), invalid},
        {"missing key", catalogueFile(Json::array({noKey}).dump()), std::nullopt},
        {"not an array", catalogueFile(entry("e").dump()), std::nullopt},
        {"not JSON", catalogueFile("merchants: none"), std::nullopt},
        {"missing file", picked / "none.json",
         "Could not read the file “" + (picked / "none.json").string() + "”: No such file or directory."},
    };
    const std::string library = withoutAudit(store->data());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->setError(std::nullopt);
        store->importCatalogue(c.file);
        // Must stop the test when no error is set, since the text is dereferenced next.
        ASSERT_TRUE(store->error());
        if (c.error) {
            EXPECT_EQ(*store->error(), *c.error);
        }
        EXPECT_EQ(withoutAudit(store->data()), library);
    }

    store->setError(std::nullopt);
    // Imported last because it succeeds and would change the library the refusals are compared
    // with. It shows that 10,000 itself is allowed, and the exact count that no entry of a refused
    // file was kept.
    store->importCatalogue(largest);
    ASSERT_FALSE(store->error()) << *store->error();
    EXPECT_EQ(store->data().workflow->catalogue.size(), 10'000u);
}

}  // namespace
