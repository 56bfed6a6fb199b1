/*
 * Checks how transactions with similar merchant names are gathered into groups, found by a text
 * search, and proposed for the same tags and tax once one row has been classified. The grouping
 * and search tests reduce the returned groups to short strings and compare whole lists. The
 * classification test builds its data by index, maps the proposed rows back to those indices, and
 * then applies a proposal to a separate row.
 */
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/MerchantGrouping.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

// Keeps the groups in the order returned, so the expected lists also pin the sorting. A group
// COLES with two rows reads "COLES x2".
std::vector<std::string> ids(const std::vector<MerchantPrefixGroup>& groups) {
    std::vector<std::string> out;
    for (const auto& g : groups) out.push_back(g.id + " x" + std::to_string(g.rows.size()));
    return out;
}

}  // namespace

TEST(MerchantGrouping, GroupsByPrefixOwnerAndCurrency) {
    const UUID owner = *UUID::parse("0a000000-0000-4000-8000-000000000001");
    // The two blank merchants must vanish: they form no group at any of the prefix lengths tried
    // below.
    RecordList<Transaction> rows{row(2024, 8, 1, -1, "Coles Express"), row(2024, 8, 2, -1, "COLES SUPERMARKET"),
                                 row(2024, 8, 3, -1, "   "), row(2024, 8, 4, -1, "   ")};
    EXPECT_EQ(ids(MerchantGrouping::groups(rows, 5)), (std::vector<std::string>{"COLES x2"}));
    // A length of 0 still uses one letter, so both names meet under C.
    EXPECT_EQ(ids(MerchantGrouping::groups(rows, 0)), (std::vector<std::string>{"C x2"}));
    EXPECT_EQ(ids(MerchantGrouping::groups(rows, 99)).size(), 0u);  // twenty letters tell them apart

    Transaction a = row(2024, 8, 1, -1, "Uber Trip");
    a.ownerID = owner;
    // Owner and currency show up in the id of this group, while the ownerless AUD rows get the
    // bare prefix as theirs.
    a.currency = "NZD";
    Transaction b = a;
    b.id = UUID::random();
    Transaction tagged = row(2024, 8, 1, -1, "Bunnings 1", {"Home"});
    Transaction untagged = row(2024, 8, 1, -1, "Bunnings 2");
    // Of the four rows beginning BUNN one is tagged and two are excluded, so the group is still
    // reported but counts a single row.
    Transaction excluded = row(2024, 8, 1, -1, "Bunnings 3");
    excluded.excluded = true;
    Transaction excluded2 = excluded;
    excluded2.id = UUID::random();
    std::vector<Transaction> list{a, b, tagged, untagged, excluded, excluded2};
    for (const char* m : {"Zoom 1", "Zoom 2", "Zoom 3", "Adobe 1", "Adobe 2", "Adobe 3", "Qantas 1", "Qantas 2", "Qantas 3",
                          "Qantas 4"})
        list.push_back(row(2024, 8, 1, -1, m));
    // Larger groups come first and equal sizes follow the id: ADOB precedes ZOOM at three rows
    // each although the Zoom rows were added first.
    EXPECT_EQ(ids(MerchantGrouping::groups(RecordList<Transaction>(list), 4)),
              (std::vector<std::string>{"QANT x4", "ADOB x3", "ZOOM x3", "UBER|0A000000-0000-4000-8000-000000000001|NZD x2",
                                        "BUNN x1"}));
}

TEST(MerchantGrouping, SuggestionsLeaveIgnoredRowsOut) {
    std::vector<Transaction> list;
    for (const char* m : {"Zoom 1", "Zoom 2", "Adobe 1", "Adobe 2", "Adobe 3"}) list.push_back(row(2024, 8, 1, -1, m));
    const RecordList<Transaction> rows(list);
    // Ignoring both Zoom rows removes their group. In the next call, ignoring one of three Adobe
    // rows leaves two against two, and the id decides the order.
    EXPECT_EQ(ids(MerchantGrouping::suggestions(rows, {list[0].id, list[1].id}, 4)), (std::vector<std::string>{"ADOB x3"}));
    EXPECT_EQ(ids(MerchantGrouping::suggestions(rows, {list[2].id}, 4)), (std::vector<std::string>{"ADOB x2", "ZOOM x2"}));
}

TEST(MerchantGrouping, MatchingAndSearchSuggestions) {
    Transaction cafe = row(2024, 8, 1, -1, "Café Étoile");
    Transaction described = row(2024, 8, 3, -1, "Somewhere");
    described.source.description = "CAFE-ETOILE 22";
    Transaction tagged = row(2024, 8, 2, -1, "Cafe Etoile", {"Meals"});
    Transaction owned = row(2024, 8, 4, -1, "cafe etoile");
    owned.ownerID = *UUID::parse("0a000000-0000-4000-8000-000000000001");
    Transaction excluded = row(2024, 8, 1, -1, "Cafe Etoile");
    excluded.excluded = true;
    const RecordList<Transaction> rows{cafe, described, tagged, owned, excluded};

    // A query without letters or digits finds nothing rather than every row.
    EXPECT_EQ(MerchantGrouping::matching(rows, "  ").size(), 0u);
    EXPECT_EQ(MerchantGrouping::matching(rows, "-.,").size(), 0u);
    EXPECT_EQ(MerchantGrouping::matching(rows, "cafe etoile").size(), 4u);
    EXPECT_EQ(MerchantGrouping::matching(rows, "CAFÉ-ÉTOILE").size(), 4u);

    // Unlike the plain matching above, which counts four rows, this also drops the tagged one and
    // splits the other three by owner and currency.
    const auto groups = MerchantGrouping::searchSuggestions(rows, "cafeetoile", {});
    EXPECT_EQ(ids(groups), (std::vector<std::string>{"unassigned|AUD x2", "0A000000-0000-4000-8000-000000000001|AUD x1"}));
    EXPECT_EQ(groups[0].rows[0].id, described.id);  // newest first
    EXPECT_EQ(ids(MerchantGrouping::searchSuggestions(rows, "cafeetoile", {cafe.id, described.id})),
              (std::vector<std::string>{"0A000000-0000-4000-8000-000000000001|AUD x1"}));
}

TEST(MerchantClassification, CandidatesAndApply) {
    const UUID owner = UUID::random();
    auto mine = [&](Transaction t) {
        t.ownerID = owner;
        return t;
    };
    AppData data;
    Transaction start = mine(row(2024, 8, 1, -1, "WOOLWORTHS 3341", {"Groceries"}));
    data.transactions.push_back(start);                                                     // 0: the starting row
    data.transactions.push_back(mine(row(2024, 8, 2, -1, "Woolworths  Metro")));           // 1: cleans to Woolworths
    data.transactions.push_back(mine(row(2024, 8, 3, -1, "woolworths", {"Groceries"})));   // 2: tax still to set
    data.transactions.push_back(row(2024, 8, 4, -1, "Woolworths"));                        // 3: no owner
    data.transactions.push_back(mine(row(2024, 8, 5, -1, "Woolworths")));                  // 4: other currency
    data.transactions.edit(4).currency = "NZD";
    data.transactions.push_back(mine(row(2024, 8, 6, -1, "Woolworths")));                  // 5: excluded
    data.transactions.edit(5).excluded = true;
    data.transactions.push_back(mine(row(2024, 8, 7, -1, "Woolworths", {"Groceries"})));   // 6: nothing to change
    data.transactions.edit(6).tax = TaxStatus::personal;
    data.transactions.push_back(mine(row(2024, 8, 8, -1, "Woolworths", {"Business"})));    // 7: in a locked quarter
    data.transactions.push_back(mine(row(2024, 8, 9, -1, "Coles")));                       // 8: other merchant
    data.transactions.push_back(mine(row(2024, 10, 9, -1, "Woolworths", {"Business"})));   // 9: the next quarter
    // Quarter 1 of 2024 takes in August but not October, so row 7 drops out and row 9 stays. Rows
    // 1 and 2 are dated August too, but lack the Business tag this period belongs to.
    BASPeriod locked;
    locked.business = "Business";
    locked.year = 2024;
    locked.quarter = 1;
    locked.locked = true;
    data.periods.push_back(locked);

    MerchantClassification proposal;
    proposal.merchant = start.merchant;
    // The starting row supplies the owner and currency that candidates must share, and is not
    // proposed itself.
    proposal.sourceID = start.id;
    proposal.tags = {"Groceries"};
    proposal.tax = TaxStatus::personal;
    std::vector<std::string> merchants;
    std::vector<int> found;
    for (const auto& t : proposal.candidates(data))
        for (std::size_t i = 0; i < data.transactions.size(); ++i)
            if (data.transactions[i].id == t.id) found.push_back(static_cast<int>(i));
    // Row 1 lacks both tag and tax, row 2 only the tax, and row 9 carries another tag. Row 6
    // already has both values.
    EXPECT_EQ(found, (std::vector<int>{1, 2, 9}));

    Transaction t = row(2024, 8, 1, -1, "Shop", {"b", "Groceries"});
    MerchantClassification sortOnly;
    sortOnly.tags = {"Groceries"};
    // The tag is already present and no tax is given, so only the order changes: upper case sorts
    // before lower case.
    sortOnly.apply(t);
    EXPECT_EQ(t.tags, (std::vector<std::string>{"Groceries", "b"}));
    EXPECT_EQ(t.tax, TaxStatus::unreviewed);

    MerchantClassification none;  // no starting row: rows without owner in AUD
    none.merchant = "Woolworths";
    none.tags = {"Food"};
    const auto loose = none.candidates(data);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0].id, data.transactions[3].id);
}
