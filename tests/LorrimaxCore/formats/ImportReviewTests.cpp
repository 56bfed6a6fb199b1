/*
 * Checks the step after conversion, where previews are compared with the library and arranged for
 * tagging. Rows first look for an exact match by key, then for a similar line; exact matches are
 * dropped or kept with a link as the caller asks. The surviving rows are grouped by tagging
 * history or by the start of the merchant name, and groups may carry suggested tags. The large
 * test works out the same answers by a simple single pass. The later tests change libraries and
 * previews between calls, so that an answer remembered from earlier would show.
 */
#include <gtest/gtest.h>

#include <unordered_map>

#include "LorrimaxCore/model/Day.hpp"
#include "LorrimaxCore/engines/Duplicates.hpp"
#include "LorrimaxCore/formats/ImportReview.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;

namespace {

// Builds a library or statement line in August 2024. The merchant defaults to the description, so
// grouping works on the text given. Two calls with the same arguments give equal lines with
// different ids, which is how the tests tell which copy was kept.
Transaction line(std::string description, std::int64_t cents, int day = 1, std::string merchant = "") {
    Transaction t;
    t.source.date = Calendar::date(2024, 8, day);
    t.source.amount = cents;
    t.source.description = description;
    t.source.account = "Everyday";
    t.merchant = merchant.empty() ? description : merchant;
    t.currency = "AUD";
    return t;
}

// Fills in finished transactions without running rebuild. The preview has no table, and duplicate
// links are whatever the test put there.
ImportPreview previewOf(std::vector<Transaction> rows) {
    ImportPreview p;
    p.transactions = RecordList<Transaction>(std::move(rows));
    return p;
}

// Takes the transaction by value, so the line passed in keeps its own tags.
Transaction tagged(Transaction t, std::vector<std::string> tags) {
    t.tags = std::move(tags);
    return t;
}

// A comparable summary of a tag group: the rows are reduced to their number, so an expected list
// can be written out in full.
struct GroupView {
    std::string id;
    std::string title;
    std::string basis;
    std::size_t rows;
    std::string suggestion;
    friend bool operator==(const GroupView&, const GroupView&) = default;
};
// GoogleTest finds this function by its name and argument type and uses it to print a group when a
// comparison fails.
void PrintTo(const GroupView& g, std::ostream* os) {
    *os << "{" << g.id << " | " << g.title << " | " << g.basis << " | " << g.rows << " | " << g.suggestion << "}";
}

std::vector<GroupView> view(const std::vector<ImportTagGroup>& groups) {
    std::vector<GroupView> out;
    for (const auto& g : groups) out.push_back({g.id, g.title, g.basis, g.rows.size(), g.suggestion});
    return out;
}

}  // namespace

TEST(ImportReview, ExactKeyNamesTheStatementLine) {
    Transaction t = line("  COFFEE Club \n", -450, 15);
    // The parts are owner, source, account, currency, day, cents and trimmed description. The
    // owner is empty here, and with no source the account takes its place, which is why Everyday
    // appears twice. The merchant is not part of the key.
    EXPECT_EQ(ImportReview::exactKey(t), "|:|Everyday|:|Everyday|:|AUD|:|2024-08-15|:|-450|:|COFFEE Club");
    const UUID owner = *UUID::parse("00000000-0000-4000-8000-00000000000A");
    const UUID source = *UUID::parse("00000000-0000-4000-8000-00000000000B");
    t.ownerID = owner;
    t.financialSourceID = source;
    t.source.amount = 1200;
    EXPECT_EQ(ImportReview::exactKey(t), owner.text() + "|:|" + source.text() + "|:|Everyday|:|AUD|:|2024-08-15|:|1200|:|COFFEE Club");
}

TEST(ImportReview, ExactKeyHashFollowsTheExactKey) {
    const UUID owner = UUID::random();
    const UUID source = UUID::random();
    Transaction plain = line("COFFEE Club", -450, 15);
    Transaction spaced = line("  COFFEE Club \n", -450, 15);
    // The bytes C2 A0 are a non-breaking space in UTF-8. Trimming has to treat it as a blank, or
    // the same line from another export would not match.
    Transaction nonBreaking = line("\xC2\xA0" "COFFEE Club\xC2\xA0", -450, 15);
    Transaction withOwner = plain;
    withOwner.ownerID = owner;
    Transaction withSource = plain;
    withSource.financialSourceID = source;
    Transaction accountAsSource = plain;  // no source: its account stands in for it
    accountAsSource.source.account = "Card";
    Transaction otherCase = line("Coffee Club", -450, 15);
    Transaction otherDay = line("COFFEE Club", -450, 16);
    Transaction otherAmount = line("COFFEE Club", 450, 15);
    Transaction otherCurrency = plain;
    // A currency is the only difference from the plain line here; the other variants likewise
    // change one part of the key, or only the blanks around it.
    otherCurrency.currency = "NZD";
    Transaction accented = line("CAF\xC3\x89 Club", -450, 15);
    Transaction accentedSpaced = line(" CAF\xC3\x89 Club\t", -450, 15);
    const std::vector<const Transaction*> rows{&plain,      &spaced,       &nonBreaking,   &withOwner, &withSource,
                                               &accountAsSource, &otherCase, &otherDay,   &otherAmount, &otherCurrency,
                                               &accented,   &accentedSpaced};
    // Compares all pairs, each row with itself included. Equal keys must have equal hashes, or an
    // exact match would be missed in a hashed lookup.
    for (const Transaction* a : rows)
        for (const Transaction* b : rows) {
            const std::string keyA = ImportReview::exactKey(*a), keyB = ImportReview::exactKey(*b);
            if (keyA == keyB) {
                EXPECT_EQ(ImportReview::exactKeyHash(*a), ImportReview::exactKeyHash(*b)) << keyA;
            } else {
                // A hash may collide in general. For these few keys a collision would far more
                // likely mean that a part of the key was left out of the hash.
                EXPECT_NE(ImportReview::exactKeyHash(*a), ImportReview::exactKeyHash(*b)) << keyA << " / " << keyB;
            }
        }
    EXPECT_EQ(ImportReview::exactKey(spaced), ImportReview::exactKey(plain));
    EXPECT_EQ(ImportReview::exactKey(nonBreaking), ImportReview::exactKey(plain));
    EXPECT_EQ(ImportReview::exactKey(accentedSpaced), ImportReview::exactKey(accented));

    // The hash is over the very bytes of the key, whatever the day.
    const Date days[] = {Calendar::date(1, 1, 1),       Calendar::date(999, 3, 9),         Calendar::date(1899, 12, 30),
                         Calendar::date(1969, 12, 31, 23, 59, 59), Date{Calendar::date(1970, 1, 1).seconds - 0.5},
                         Calendar::date(2024, 2, 29, 13, 5, 0),    Calendar::date(9999, 12, 31),
                         Calendar::date(10000, 1, 1),       Calendar::date(-44, 3, 15)};
    for (const Date day : days) {
        Transaction dated = withOwner;
        dated.source.date = day;
        SCOPED_TRACE(ImportReview::exactKey(dated));
        // Requires the same value as hashing the finished key text, so the two functions cannot
        // drift apart in how they write any part.
        EXPECT_EQ(ImportReview::exactKeyHash(dated), std::hash<std::string_view>{}(ImportReview::exactKey(dated)));
    }
}

TEST(ImportReview, DropsExactDuplicatesAndRefreshesLinks) {
    const Transaction libraryLine = line("COFFEE CLUB", -450);
    const RecordList<Transaction> library{libraryLine};

    // The library holds the line once and the file twice: the first copy is the library's
    // line; the second is new, linked by similarity.
    const Transaction copy1 = line("COFFEE CLUB", -450);
    const Transaction copy2 = line("COFFEE CLUB", -450);
    Transaction fresh = line("BP CONNECT", -6500, 3);
    fresh.duplicateOf = UUID::random();  // a stale link from the preview is cleared
    const ImportPreview file = previewOf({copy1, copy2, fresh});

    // The last argument says whether exact duplicates stay in the result; here they are removed.
    const auto without = ImportReview::rows({file}, library, false);
    ASSERT_EQ(without.size(), 2u);
    // One library line absorbs one copy. The file's first copy uses it up, so the second is kept
    // as a possible repeat purchase and linked for the user to judge.
    EXPECT_EQ(without[0].id, copy2.id);
    EXPECT_EQ(without[0].duplicateOf, libraryLine.id);
    EXPECT_EQ(without[1].id, fresh.id);
    EXPECT_FALSE(without[1].duplicateOf);

    const auto with = ImportReview::rows({file}, library, true);
    ASSERT_EQ(with.size(), 3u);
    // With exact duplicates kept, both copies point to the same library line, the first through
    // the exact match and the second through similarity.
    EXPECT_EQ(with[0].duplicateOf, libraryLine.id);
    EXPECT_EQ(with[1].duplicateOf, libraryLine.id);

    // Two files of one import holding the same line: the second file's copy is dropped.
    const Transaction other = line("PARKING", -300, 5);
    Transaction again = other;
    // The copy needs an id of its own; otherwise the check of which row survived could not tell
    // the two apart.
    again.id = UUID::random();
    const auto two = ImportReview::rows({previewOf({other}), previewOf({again})}, {}, false);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].id, other.id);
}

TEST(ImportReview, ExactMeansSameOwnerSourceAndLetterCase) {
    const Transaction libraryLine = line("Coffee Club", -450);
    const RecordList<Transaction> library{libraryLine};

    // Letter case differs: not exact, but similar.
    const auto cased = ImportReview::rows({previewOf({line("COFFEE CLUB", -450)})}, library, false);
    ASSERT_EQ(cased.size(), 1u);
    // The key compares letters as written, while the similarity test ignores their case. The row
    // is therefore kept, but linked.
    EXPECT_EQ(cased[0].duplicateOf, libraryLine.id);

    // Surrounding blanks in the description do not matter.
    EXPECT_TRUE(ImportReview::rows({previewOf({line(" Coffee Club ", -450)})}, library, false).empty());

    // A different owner: neither exact nor similar.
    Transaction owned = line("Coffee Club", -450);
    owned.ownerID = UUID::random();
    const auto others = ImportReview::rows({previewOf({owned})}, library, false);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_FALSE(others[0].duplicateOf);

    // Rows of one file are not compared with each other here.
    const auto same = ImportReview::rows({previewOf({line("TOLL", -500), line("TOLL", -500)})}, {}, false);
    ASSERT_EQ(same.size(), 2u);
    EXPECT_FALSE(same[1].duplicateOf);
}

TEST(ImportReview, GroupsByHistoryOrMerchantPrefix) {
    const UUID owner = UUID::random();
    // Works on a copy and returns it, so the calls can be nested around line and tagged.
    auto ownedBy = [&](Transaction t) {
        t.ownerID = owner;
        return t;
    };
    const RecordList<Transaction> history{
        ownedBy(tagged(line("BP CONNECT", -1), {"Work", "Fuel"})), ownedBy(tagged(line("BP CONNECT", -2), {"Fuel", "Work"})),
        ownedBy(tagged(line("BP CONNECT", -3), {"Fuel"})),
        // Excluded or untagged lines are no history.
        [&] {
            Transaction t = ownedBy(tagged(line("CAFE NERO", -4), {"Meals"}));
            t.excluded = true;
            return t;
        }(),
        ownedBy(line("CAFE NERO", -5)),
        // Another owner's history does not count.
        tagged(line("BP CONNECT", -6), {"Private"}),
    };
    const RecordList<Transaction> rows{ownedBy(line("BP CONNECT", -10)), ownedBy(line("CAFE NERO", -11)), ownedBy(line("bp connect", -12))};
    // Group ids end with owner, source and currency. No source is set here, which leaves two bars
    // side by side.
    const std::string suffix = "|" + owner.text() + "||AUD";

    // Merchants are matched to the history without regard to case, so BP CONNECT and bp connect
    // share a group titled as in its first row. The tag lists Work, Fuel and Fuel, Work count as
    // the same set, giving 2 of 3 and a sorted suggestion; the third record's different tags add
    // the warning to review. CAFE NERO has no usable history and falls back to its first seven
    // characters.
    EXPECT_EQ(view(ImportReview::groups(rows, history, true, 7, std::nullopt)),
              (std::vector<GroupView>{
                  {"history:bp connect" + suffix, "BP CONNECT",
                   "Previous tags: 2 of 3 matching records \xC2\xB7 differing past tags\xE2\x80\x94review carefully", 2, "Fuel, Work"},
                  {"prefix:CAFE NE" + suffix, "CAFE NE", "Merchant prefix group \xC2\xB7 suggested tags require your approval", 1, ""},
              }));

    // Without history every group is a prefix group.
    EXPECT_EQ(view(ImportReview::groups(rows, history, false, 7, std::nullopt)),
              (std::vector<GroupView>{
                  {"prefix:BP CONN" + suffix, "BP CONN", "Merchant prefix group \xC2\xB7 suggested tags require your approval", 2, ""},
                  {"prefix:CAFE NE" + suffix, "CAFE NE", "Merchant prefix group \xC2\xB7 suggested tags require your approval", 1, ""},
              }));

    // A row without an owner meets the history without one; an owner with no history at all
    // gets a prefix group.
    Transaction stranger = line("BP CONNECT", -13);
    stranger.ownerID = UUID::random();
    // The ownerless row finds just the one ownerless record, hence 1 of 1, and no note about
    // differing tags. Both groups have one row, so their ids decide the order and history comes
    // before prefix.
    EXPECT_EQ(view(ImportReview::groups(RecordList<Transaction>{line("BP CONNECT", -14), stranger}, history, true, 7, std::nullopt)),
              (std::vector<GroupView>{
                  {"history:bp connect|||AUD", "BP CONNECT", "Previous tags: 1 of 1 matching records", 1, "Private"},
                  {"prefix:BP CONN|" + stranger.ownerID->text() + "||AUD", "BP CONN",
                   "Merchant prefix group \xC2\xB7 suggested tags require your approval", 1, ""},
              }));
}

TEST(ImportReview, ProposesSourceDefaultsOrMerchantKnowledge) {
    WorkflowData workflow;
    FinancialSource card;
    card.name = "Business card";
    card.defaultTags = {"Business", "Travel"};
    workflow.sources.push_back(card);

    Transaction onCard = line("UBER *TRIP", -2375);
    onCard.financialSourceID = card.id;
    Transaction unknownSource = line("SHELL COLES EXPRESS", -6000);
    // A source id that the workflow does not hold, so there are no defaults to take and the
    // merchant name has to supply the suggestion.
    unknownSource.financialSourceID = UUID::random();
    const RecordList<Transaction> rows{onCard, unknownSource};

    const auto groups = view(ImportReview::groups(rows, {}, true, 5, workflow));
    ASSERT_EQ(groups.size(), 2u);
    // Both groups have one row, so SHELL comes before UBER by id although its row was second.
    EXPECT_EQ(groups[0], (GroupView{"prefix:SHELL||" + unknownSource.financialSourceID->text() + "|AUD", "SHELL",
                                    "Merchant prefix group \xC2\xB7 suggested tags require your approval", 1, "Petrol"}));
    // Five characters of the merchant give "UBER " with its blank. The title keeps it, but the id
    // is trimmed, so a name that ends there would land in the same group.
    EXPECT_EQ(groups[1], (GroupView{"prefix:UBER||" + card.id.text() + "|AUD", "UBER ",
                                    "Source defaults \xC2\xB7 review before applying", 1, "Business, Travel"}));

    // No workflow: no proposal at all.
    for (const auto& g : ImportReview::groups(rows, {}, true, 5, std::nullopt)) EXPECT_EQ(g.suggestion, "");
}

TEST(ImportReview, ClampsThePrefixAndSortsBySize) {
    const RecordList<Transaction> rows{line("ALPHA ONE", -1), line("ALPHA TWO", -2), line("BETA", -3), line("ABC", -4)};
    auto ids = [](const std::vector<ImportTagGroup>& groups) {
        std::vector<std::string> out;
        for (const auto& g : groups) out.push_back(g.id);
        return out;
    };
    // Lengths below 1 count as 1: the two ALPHA lines and ABC meet under A, and BETA stands alone
    // under B.
    for (std::int64_t length : {0, -5}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(ids(ImportReview::groups(rows, {}, false, length, std::nullopt)),
                  (std::vector<std::string>{"prefix:A|||AUD", "prefix:B|||AUD"}));
    }
    const RecordList<Transaction> longNames{line("A VERY LONG MERCHANT NAME ONE", -1), line("A VERY LONG MERCHANT NAME TWO", -2)};
    // A length of 50 is cut to 20, which is just long enough for "A VERY LONG MERCHANT". The words
    // ONE and TWO lie beyond it, so both rows share a group.
    const auto twenty = ImportReview::groups(longNames, {}, false, 50, std::nullopt);
    ASSERT_EQ(twenty.size(), 1u);
    EXPECT_EQ(twenty[0].id, "prefix:A VERY LONG MERCHANT|||AUD");
    EXPECT_EQ(twenty[0].title, "A VERY LONG MERCHANT");

    // Different currencies never share a group; sizes 2, 5, 2 come out 5 then the pairs by key.
    std::vector<Transaction> many;
    for (int k = 0; k < 5; ++k) many.push_back(line("MIDDLE", -k));
    for (const char* name : {"ZULU", "ZULU"}) many.push_back(line(name, -1));
    for (int k = 0; k < 2; ++k) {
        Transaction t = line("ZULU", -1);
        t.currency = "NZD";
        many.push_back(t);
    }
    const auto sorted = ImportReview::groups(RecordList<Transaction>(many), {}, false, 4, std::nullopt);
    EXPECT_EQ(ids(sorted), (std::vector<std::string>{"prefix:MIDD|||AUD", "prefix:ZULU|||AUD", "prefix:ZULU|||NZD"}));
    EXPECT_EQ(sorted[0].rows.size(), 5u);
}

// Large imports are split by duplicate bucket over several threads; the links must be
// exactly those of one pass over one index.
TEST(ImportReview, LargeImportsGiveTheAnswersOfOnePass) {
    const UUID owners[] = {UUID::random(), UUID::random()};
    // Derives a line from its number alone, so the data repeats apart from the random ids. For k =
    // 10 and salt 0 it gives SHOP 20, -110 cents, day 19 moved on by 10 to 29 August, account Card
    // and no owner. Another salt changes only the shop, which yields lines with the same amount
    // and day but a different description.
    auto make = [&](std::size_t k, int salt) {
        Transaction t = line("SHOP " + std::to_string((k * 7 + static_cast<std::size_t>(salt)) % 50), -static_cast<std::int64_t>(100 + k % 97),
                             1 + static_cast<int>((k * 13) % 28));
        t.source.date = Calendar::addingDays(t.source.date, static_cast<int>(k % 240));
        // A third of the lines get an owner, so equal-looking lines must still be kept apart by
        // it.
        if (k % 3 == 0) t.ownerID = owners[k % 2];
        if (k % 5 == 0) t.source.account = "Card";
        return t;
    };
    std::vector<Transaction> library;
    for (std::size_t k = 0; k < 60'000; ++k) library.push_back(make(k, 0));
    const RecordList<Transaction> existing(library);

    ImportPreview preview;
    preview.url = "/statements/large.csv";
    Table statement;
    for (std::size_t k = 0; k < 45'000; ++k) {
        // Every other row repeats a library line exactly; the rest are new or similar.
        Transaction t = k % 2 == 0 ? library[(k * 31) % library.size()] : make(k, 3);
        t.id = UUID::random();
        // Only date, description, amount and account pass through the table. A repeated library
        // line therefore loses its owner, and after conversion it has the preview's owner instead.
        statement.push_back({Day::text(t.date()), t.source.description, Money::plain(t.amount()), t.source.account});
    }
    preview.rows = std::make_shared<const Table>(std::move(statement));
    // There is no header row; the columns are date, description and amount in order, with the
    // account in column 3.
    preview.mapping = ColumnMapping{-1, 0, 1, 2, -1, -1, 3, -1, -1};
    preview.rebuild(existing);

    // One index, one pass.
    DuplicateIndex index(existing);
    std::size_t duplicates = 0;
    for (std::size_t i = 0; i < preview.transactions.size(); ++i) {
        const Transaction& row = preview.transactions[i];
        // Asked before the row itself goes into the index, so a row can match the library and
        // earlier rows but not itself or later ones. Swapping the two steps would change the
        // expected links.
        const auto candidate = index.candidate(row);
        ASSERT_EQ(row.duplicateOf, candidate ? std::optional<UUID>(candidate->id) : std::nullopt) << "row " << i;
        duplicates += candidate ? 1 : 0;
        index.insert(preview.transactions.pointer(i));
    }
    EXPECT_EQ(preview.duplicateCount, static_cast<std::int64_t>(duplicates));
    // Makes sure the data really holds many duplicates; otherwise the comparison above could pass
    // with hardly a link to check.
    EXPECT_GT(duplicates, 1000u);

    // The review: exact lines absorbed in library order, the rest linked by similarity.
    const auto kept = ImportReview::rows({preview}, existing, true);
    const DuplicateIndex libraryIndex(existing);
    std::unordered_map<std::string, std::vector<UUID>> exact;
    // The ids of lines with equal keys stay in library order, because they are handed out in that
    // order below.
    for (const auto& row : existing) exact[ImportReview::exactKey(row)].push_back(row.id);
    // Counts how many library lines of each key have been taken so far.
    std::unordered_map<std::string, std::size_t> used;
    ASSERT_EQ(kept.size(), preview.transactions.size());
    std::size_t exactCount = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const Transaction& row = preview.transactions[i];
        const std::string key = ImportReview::exactKey(row);
        std::optional<UUID> expected;
        const auto found = exact.find(key);
        // The first copy of a line takes the first library line with its key, the second copy the
        // second, and so on. When two library lines share a key and the file has three copies, the
        // third falls through to the similarity search.
        if (found != exact.end() && used[key] < found->second.size()) {
            expected = found->second[used[key]++];
            ++exactCount;
        } else if (const auto candidate = libraryIndex.candidate(row)) {
            expected = candidate->id;
        }
        ASSERT_EQ(kept[i].id, row.id);
        ASSERT_EQ(kept[i].duplicateOf, expected) << "row " << i;
    }
    EXPECT_GT(exactCount, 10'000u);
    // Leaving out exact duplicates must remove precisely the rows matched by key and none of those
    // that are merely similar.
    EXPECT_EQ(ImportReview::rows({preview}, existing, false).size(), kept.size() - exactCount);

    // The tag groups, made in parts: each row in the group of its owner, source, currency
    // and merchant prefix, groups in size order, each group's rows in row order.
    const auto groups = ImportReview::groups(kept, existing, false, 7, std::nullopt);
    std::unordered_map<std::string, std::vector<UUID>> expected;
    // Rebuilds the group ids by hand from the first seven bytes of the merchant, trimmed and in
    // upper case. The source part between the bars is empty because the preview sets none.
    for (const auto& row : kept)
        expected["prefix:" + Text::upper(Text::trim(row.merchant.substr(0, 7))) + "|" +
                 (row.ownerID ? row.ownerID->text() : "") + "||" + row.currency]
            .push_back(row.id);
    // Equal counts, together with the lookup of each id below, rule out both missing and extra
    // groups.
    ASSERT_EQ(groups.size(), expected.size());
    EXPECT_GT(groups.size(), 10u);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        ASSERT_EQ(expected.count(groups[g].id), 1u) << groups[g].id;
        std::vector<UUID> members;
        for (const auto& row : groups[g].rows) members.push_back(row.id);
        // Compares ids in order, so parts that were grouped separately and joined in the wrong
        // order would be noticed.
        EXPECT_EQ(members, expected[groups[g].id]) << groups[g].id;
        if (g > 0) {
            EXPECT_GE(groups[g - 1].rows.size(), groups[g].rows.size());
        }
    }
}

TEST(ImportReview, AnswersFollowTheLibraryAsItChanges) {
    // What is kept of the library between previews must never answer for another library.
    const Transaction coffee = line("COFFEE CLUB", -450);
    RecordList<Transaction> library{coffee};
    const ImportPreview file = previewOf({line("COFFEE CLUB", -450)});
    EXPECT_TRUE(ImportReview::rows({file}, library, false).empty());

    // The library line's description is edited: no longer exact, still similar.
    RecordList<Transaction> edited = library;
    // The edit goes to a copy of the list and must leave the first library as it was; the last
    // check against that library relies on this.
    edited.edit(0).source.description = "COFFEE CLUB SYDNEY";
    auto rows = ImportReview::rows({file}, edited, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].duplicateOf, coffee.id);

    // The line is gone from the library: nothing to link.
    rows = ImportReview::rows({file}, RecordList<Transaction>{line("BAKERY", -300)}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].duplicateOf);

    // And back to the first library.
    EXPECT_TRUE(ImportReview::rows({file}, library, false).empty());

    // A statement converted against each in turn links to what each holds.
    ImportPreview statement;
    statement.url = "/statements/august.csv";
    // The statement is dated one day after the library's line, so the link comes from similarity
    // and not from an exact match.
    statement.rows = std::make_shared<const Table>(Table{{"2024-08-02", "COFFEE CLUB", "-4.50", "Everyday"}});
    statement.mapping = ColumnMapping{-1, 0, 1, 2, -1, -1, 3, -1, -1};
    statement.rebuild(library);
    ASSERT_EQ(statement.transactions.size(), 1u);
    EXPECT_EQ(statement.transactions[0].duplicateOf, coffee.id);
    // The same preview is converted again against an empty library, so the link from the previous
    // conversion has to go.
    statement.rebuild(RecordList<Transaction>{});
    EXPECT_FALSE(statement.transactions[0].duplicateOf);

    // Grouping reads the tags of the history it is given, not of an earlier one.
    RecordList<Transaction> history{tagged(coffee, {"Meals"})};
    EXPECT_EQ(ImportReview::groups(file.transactions, history, true, 7, std::nullopt).at(0).suggestion, "Meals");
    // Changes the tags inside the same list object. Its address and size stay the same, so neither
    // is enough to recognise an unchanged history.
    history.edit(0).tags = {"Travel"};
    EXPECT_EQ(ImportReview::groups(file.transactions, history, true, 7, std::nullopt).at(0).suggestion, "Travel");
    history.edit(0).tags.clear();
    // Without tags the line no longer counts as history, and the row falls back to a prefix group.
    // Calling rfind from position 0 tests whether the id starts with the text.
    EXPECT_EQ(ImportReview::groups(file.transactions, history, true, 7, std::nullopt).at(0).id.rfind("prefix:", 0), 0u);
}

TEST(ImportReview, LaterFilesMeetTheLibraryFirstThenEarlierFiles) {
    const Transaction coffee = line("COFFEE CLUB", -450);
    const RecordList<Transaction> library{coffee};
    // The first file holds the library's line twice and a new line; the second holds each once more.
    const Transaction first1 = line("COFFEE CLUB", -450), first2 = line("COFFEE CLUB", -450);
    const Transaction parking = line("PARKING", -300, 5);
    Transaction coffeeAgain = line("COFFEE CLUB", -450), parkingAgain = line("PARKING", -300, 5);
    // Different description and day, but the same merchant and amount, so this line is similar to
    // the parking line without sharing its key.
    Transaction parkingNextDay = line("PARKING STATION", -300, 6, "PARKING");

    const auto rows = ImportReview::rows({previewOf({first1, first2, parking}), previewOf({coffeeAgain, parkingAgain, parkingNextDay})},
                                         library, true);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].duplicateOf, coffee.id);   // exact: the library's line
    EXPECT_EQ(rows[1].duplicateOf, coffee.id);   // similar to the library's line
    EXPECT_FALSE(rows[2].duplicateOf);
    // The first file already matched this library line, yet the second file matches it again:
    // library lines used up by one file are available to the next.
    EXPECT_EQ(rows[3].duplicateOf, coffee.id);   // exact: the library's line comes first
    EXPECT_EQ(rows[4].duplicateOf, parking.id);  // exact: the first file's line
    EXPECT_EQ(rows[5].duplicateOf, parking.id);  // similar to the first file's line

    // The same input with exact duplicates removed. The three rows matched by key go, one from the
    // first file and two from the second, and the rows that are new or only similar stay in file
    // order.
    const auto without = ImportReview::rows({previewOf({first1, first2, parking}), previewOf({coffeeAgain, parkingAgain, parkingNextDay})},
                                            library, false);
    ASSERT_EQ(without.size(), 3u);
    EXPECT_EQ(without[0].id, first2.id);
    EXPECT_EQ(without[1].id, parking.id);
    EXPECT_EQ(without[2].id, parkingNextDay.id);
}

TEST(ImportReview, TakesTheConversionsLibraryAnswersOnlyWhileTheyHold) {
    // The library holds a line similar to the statement's (one day earlier), and nothing else
    // of that amount.
    const Transaction coffee = line("COFFEE CLUB", -450, 1);
    const RecordList<Transaction> library{coffee, line("BAKERY", -300)};
    // Editing a copy leaves the original library untouched, so both states can be used side by
    // side in the cases below.
    RecordList<Transaction> libraryEdited = library;
    libraryEdited.edit(0).source.amount = -500;
    const RecordList<Transaction> withoutCoffee{line("BAKERY", -300)};

    // Converts the same one-line statement against a chosen library. Its date is one day after the
    // coffee line, close enough to be similar but not exact.
    const auto converted = [](const RecordList<Transaction>& against) {
        ImportPreview p;
        p.url = "/statements/august.csv";
        p.rows = std::make_shared<const Table>(Table{{"2024-08-02", "COFFEE CLUB", "-4.50", "Everyday"}});
        p.mapping = ColumnMapping{-1, 0, 1, 2, -1, -1, 3, -1, -1};
        p.rebuild(against);
        return p;
    };
    const ImportPreview againstLibrary = converted(library);
    ASSERT_EQ(againstLibrary.transactions.size(), 1u);
    // The cases below depend on the conversion having found this link; without it, they could not
    // show that an outdated one is discarded.
    ASSERT_EQ(againstLibrary.transactions[0].duplicateOf, coffee.id);
    ImportPreview editedRow = againstLibrary;
    // The row still carries the link to the coffee line, but no library line has this amount any
    // more.
    editedRow.transactions.edit(0).source.amount = -999;  // its link as converted no longer holds

    // Pairs a preview with the library used for the review, which may differ from the one it was
    // converted against, and the link that must result.
    struct Case {
        const char* name;
        ImportPreview preview;
        RecordList<Transaction> reviewedAgainst;
        std::optional<UUID> link;
    };
    // The link stored by the conversion is right only while both the library and the row are
    // unchanged. It has to disappear when either side changes, and it has to be found anew when
    // the line was added after the conversion. Copies count as unchanged.
    const std::vector<Case> cases{
        {"the same library", againstLibrary, library, coffee.id},
        {"a copy of the preview and of the library", ImportPreview(againstLibrary), RecordList<Transaction>(library), coffee.id},
        {"the library's line changed since", againstLibrary, libraryEdited, std::nullopt},
        {"the library's line deleted since", againstLibrary, withoutCoffee, std::nullopt},
        {"the line added to the library since", converted(withoutCoffee), library, coffee.id},
        {"the preview's row changed since", editedRow, library, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = ImportReview::rows({c.preview}, c.reviewedAgainst, false);
        // Exact duplicates are dropped in this call, yet the row stays in all cases, since its day
        // or amount keeps it from being an exact match.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].duplicateOf, c.link);
    }

    // The row made an exact copy of the library's line since: dropped as such.
    ImportPreview exactNow = againstLibrary;
    // Moving the row to the library line's day makes all parts of the two keys equal. The
    // similarity link from the conversion must not hide this, or the row would be kept as a mere
    // possible duplicate.
    exactNow.transactions.edit(0).source.date = coffee.source.date;
    EXPECT_TRUE(ImportReview::rows({exactNow}, library, false).empty());
}
