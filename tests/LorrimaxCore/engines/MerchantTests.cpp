/*
 * Checks the path from a raw bank description to a merchant name and on to suggested tags.
 * Cleaning yields a display name, and the merchant key derived from a text makes different
 * spellings of one merchant comparable. Lookup finds an entry of merchant knowledge by alias and
 * country, with a catalogue able to replace built-in entries. Suggestions draw on the owner's
 * earlier choices first and on that knowledge second, so the later tests rest on the behaviour
 * pinned by the earlier ones.
 */
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/MerchantCleaner.hpp"
#include "LorrimaxCore/engines/MerchantIntelligence.hpp"

using namespace wexlet;
using wexlet::testing::row;

TEST(MerchantCleaner, CleanTriesAliasesThenKeywordsThenCapitalises) {
    // One alias is stored in upper case and the other in lower case, each the opposite of its
    // description below, so case must be ignored on both sides. "My Woolies" differs from the
    // table's "Woolworths", which shows which step gave the answer.
    Merchant cafe;
    cafe.name = "Cafe Vue";
    cafe.aliases = {"CAFE VUE 234 COLLINS ST"};
    Merchant woolies;
    woolies.name = "My Woolies";
    woolies.aliases = {"woolworths 3341"};
    const RecordList<Merchant> merchants{cafe, woolies};
    struct Case {
        const char* description;
        const char* name;
    };
    // An alias has to equal the whole description, while a keyword may sit anywhere in it. If
    // neither applies, the text is trimmed and each word gets a capital followed by lower case.
    const Case cases[] = {
        {"cafe vue 234 collins st", "Cafe Vue"},               // alias, another letter case
        {"CAFE VUE 234 COLLINS ST MELBOURNE", "Cafe Vue 234 Collins St Melbourne"},  // alias only contained
        {"WOOLWORTHS 3341", "My Woolies"},                      // alias wins over the keyword table
        {"woolworths metro 1120", "Woolworths"},               // keywords search the upper-cased text
        {"UBER *ZOOM.US", "Uber"},                              // keywords in ascending order
        {"ZOOM.US VIA UBER", "Uber"},                           // the table's order, not the text's
        {"paid to qantas", "Qantas"},                           // a keyword ending the text
        {"COLESWORTH 1", "Coles"},                              // a keyword inside a word
        {"COLE 22 ADOB", "Cole 22 Adob"},                       // keywords cut short are none
        {"AUSTRALIA POST 3000", "Australia Post"},
        {"SHELL COLES EXPRESS 1123", "Coles"},
        {"APPLE.COM/BILL", "Apple"},
        {"BAKER\u2019S DELIGHT 12", "Bakers Delight"},
        {"Aust Post Fitzroy", "Australia Post"},
        {"  NETFLIX.COM   SYDNEY\t", "Netflix.com   Sydney"},     // trimmed, inner blanks and punctuation kept
        {"7-ELEVEN 2231 (CARLTON)", "7-eleven 2231 (carlton)"},  // words end at white space only
        {"mcDONALDS\tnorth\rSIDE\v3a", "Mcdonalds\tNorth\rSide\v3a"},  // every white space starts a word
        {"CAFÉ ÉTOILE", "Café Étoile"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(MerchantCleaner::clean(c.description, merchants), c.name);
    }
    // Pins the size of the keyword table, so adding or removing a keyword means changing this
    // number too.
    EXPECT_EQ(MerchantCleaner::known().size(), 17u);
}

TEST(MerchantCleaner, MerchantKeyFoldsAndJoinsBlanks) {
    EXPECT_EQ(MerchantCleaner::merchantKey("  CAFÉ   ÉTOILE \n"), "cafe etoile");
    EXPECT_EQ(MerchantCleaner::merchantKey("Cafe Etoile"), "cafe etoile");
    // A known merchant is reduced to its clean name, so store number and suburb do not split its
    // history. An unknown one keeps its digits, as the next check shows.
    EXPECT_EQ(MerchantCleaner::merchantKey("COLES 0456 RICHMOND"), "coles");
    EXPECT_NE(MerchantCleaner::merchantKey("Cafe Etoile 2"), MerchantCleaner::merchantKey("Cafe Etoile"));
    // Plain ASCII takes a shorter way to the same texts.
    EXPECT_EQ(MerchantCleaner::merchantKey("  NETFLIX.COM \t\n SYDNEY\r "), "netflix.com sydney");
    EXPECT_EQ(MerchantCleaner::merchantKey("\t7-ELEVEN\v\f2231 (CARLTON)\r"), "7-eleven 2231 (carlton)");
    // The two bytes are a no-break space in UTF-8, which joins with the plain blank after it. That
    // blank also ends the hex escape; a letter from A to F there would be read as part of it.
    EXPECT_EQ(MerchantCleaner::merchantKey("NETFLIX\xC2\xA0 SYDNEY"), "netflix sydney");
    EXPECT_EQ(MerchantCleaner::merchantKey(" \t "), "");
}

TEST(MerchantIntelligence, LookupMatchesWholeAliasWordsOfTheCountry) {
    struct Case {
        const char* text;
        Country country;
        const char* id;  // empty: none
    };
    // An alias must stand at the very start and end at a word boundary: "SHELL*FUEL" matches,
    // "SHELLHARBOUR" does not, and a leading blank is enough to miss. COLES EXPRESS belongs to
    // au.shell, not au.coles. The same TESCO text is found or not depending on the country.
    const Case cases[] = {
        {"SHELL 1234 RICHMOND", Country::australia, "au.shell"},
        {"shell", Country::australia, "au.shell"},
        {"SHELL*FUEL", Country::australia, "au.shell"},
        {"shell.com.au", Country::australia, "au.shell"},
        {"SHELLHARBOUR CAFE", Country::australia, ""},
        {" SHELL 1234", Country::australia, ""},
        {"COLES EXPRESS 22", Country::australia, "au.shell"},
        {"COLES SUPERMARKET", Country::australia, "au.coles"},
        {"TESCO STORES 22", Country::australia, ""},
        {"TESCO STORES 22", Country::uk, "uk.tesco"},
        {"LOBLAWS 1", Country::canada, "ca.loblaws"},
        {"BAKER'S DELIGHT", Country::australia, "au.bakery"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto found = MerchantIntelligence::lookup(c.text, c.country, {});
        // A missing result becomes an empty string, so hits and misses share one comparison.
        EXPECT_EQ(found ? found->id : std::string(), c.id);
    }
    ASSERT_EQ(MerchantIntelligence::bundled().size(), 10u);
    for (const auto& k : MerchantIntelligence::bundled()) {
        EXPECT_EQ(k.confidence, "Medium");
        EXPECT_TRUE(k.mixedRisk);
        EXPECT_EQ(k.version, "2026-09");
    }
}

TEST(MerchantIntelligence, CatalogueEntryHidesTheBuiltInEntryOfItsID) {
    MerchantKnowledge shell;
    shell.id = "au.shell";
    shell.canonical = "Shell Express";
    shell.aliases = {"SHELL EXPRESS"};
    shell.tag = "Fuel";
    const RecordList<MerchantKnowledge> catalogue{shell};
    // The catalogue entry replaces the built-in one with all its aliases instead of adding to
    // them. "SHELL 1234" therefore finds nothing, and COLES EXPRESS does not fall through to
    // au.coles either. Entries with other ids, such as the one for AMPOL, stay reachable.
    EXPECT_FALSE(MerchantIntelligence::lookup("SHELL 1234", Country::australia, catalogue));
    EXPECT_FALSE(MerchantIntelligence::lookup("COLES EXPRESS", Country::australia, catalogue));
    const auto found = MerchantIntelligence::lookup("SHELL EXPRESS 9", Country::australia, catalogue);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->tag, "Fuel");
    EXPECT_TRUE(MerchantIntelligence::lookup("AMPOL 3", Country::australia, catalogue));
}

TEST(MerchantIntelligence, SuggestionFromHistoryThenKnowledge) {
    const UUID owner = UUID::random();
    auto owned = [&](Transaction t) {
        t.ownerID = owner;
        return t;
    };
    const Transaction groupRow = owned(row(2024, 9, 1, -5000, "COLES 0456", {}));
    WorkflowData workflow;

    struct Case {
        const char* name;
        std::vector<Transaction> history;
        std::string description;
        MerchantSuggestion expected;
    };
    // Agreeing history gives High, and the answer keeps the tag order of the first past row. Tags
    // are compared without regard to order but with regard to case, so "Groceries" and "groceries"
    // count as different choices. Conflicting history then yields to merchant knowledge at Medium,
    // and without such knowledge the answer is Low with no tags.
    const Case cases[] = {
        {"same tags in another order",
         {owned(row(2024, 1, 1, -1, "Coles", {"Tax", "Groceries"})), owned(row(2024, 2, 1, -1, "coles 99", {"Groceries", "Tax"}))},
         "COLES 0456",
         {{"Tax", "Groceries"}, "High", "Your consistent previous choice for this owner and merchant"}},
        {"differing past tags",
         {owned(row(2024, 1, 1, -1, "Coles", {"Groceries"})), owned(row(2024, 2, 1, -1, "Coles", {"Groceries", "Tax"}))},
         "COLES 0456",
         {{}, "Low", "Different past choices — inspect this group"}},
        {"differing past tags, known merchant",
         {owned(row(2024, 1, 1, -1, "Coles", {"Groceries"})), owned(row(2024, 2, 1, -1, "Coles", {"groceries"}))},
         "SHELL COLES EXPRESS",
         {{"Petrol"}, "Medium", "Local merchant knowledge · Vehicle / Transport · possible mixed use"}},
        {"other owners and untagged rows are ignored",
         {row(2024, 1, 1, -1, "Coles", {"Groceries"}), owned(row(2024, 2, 1, -1, "Coles", {}))},
         "COLES 0456",
         {{}, "Low", "Choose the appropriate tags"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Transaction first = groupRow;
        // Only the description changes between cases; the merchant stays "COLES 0456", and owner
        // and date stay the same.
        first.source.description = c.description;
        const auto answer = MerchantIntelligence::suggestion(RecordList<Transaction>{first}, RecordList<Transaction>(c.history),
                                                             workflow);
        EXPECT_EQ(answer.tags, c.expected.tags);
        EXPECT_EQ(answer.confidence, c.expected.confidence);
        EXPECT_EQ(answer.reason, c.expected.reason);
    }
    EXPECT_EQ(MerchantIntelligence::suggestion({}, {}, workflow), (MerchantSuggestion{{}, "Low", "No records"}));
}
