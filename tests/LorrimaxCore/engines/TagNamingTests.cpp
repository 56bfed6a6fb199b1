/*
 * Checks that TagNaming::normalizeChanges rewrites tag names in changed records to the spelling
 * the library already uses and leaves unchanged tag lists as they were. It takes the edited
 * library and the one before it, works on the first in place and throws AppError when the change
 * adds a repeated tag record. Spellings come from the previous library: tag records by order, then
 * transactions, then receipts; a name without one gets a capital first letter. plainNormalize
 * states the same rules step by step, and a seeded run of random changes compares the two results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/model/AppError.hpp"
#include "LorrimaxCore/engines/TagNaming.hpp"
#include "WexletCompanion/CompanionValue.hpp"
#include "WexletCompanion/Text.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

Tag tagNamed(std::string name, std::int64_t order = 0) {
    Tag t;
    t.name = std::move(name);
    t.order = order;
    return t;
}

Transaction tagged(std::vector<std::string> tags) { return row(2024, 8, 1, -100, "Shop", std::move(tags)); }

std::vector<std::string> names(const RecordList<Tag>& tags) {
    std::vector<std::string> out;
    for (const auto& t : tags) out.push_back(t.name);
    return out;
}

// Reaching ADD_FAILURE means that nothing was thrown. The message is compared too, so that an
// AppError of another kind does not pass for a refusal.
void expectRefused(AppData& data, const AppData& previous) {
    try {
        TagNaming::normalizeChanges(data, previous);
        ADD_FAILURE() << "accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(std::string(e.what()), "That tag already exists. Use the existing tag instead.");
    }
}

}  // namespace

TEST(TagNaming, ChangedListsTakeTheSpellingInUse) {
    AppData previous;
    previous.tags.push_back(tagNamed("Fuel"));
    previous.transactions.push_back(tagged({"fuel"}));  // an old list, never touched

    AppData data = previous;
    // Three forms of one key collapse to a single entry, spelt as the tag record has it.
    data.transactions.push_back(tagged({"fuel", "Fuel ", "FUEL"}));
    Receipt receipt;
    receipt.tags = {"COFFEE"};
    // coffee is new, so it becomes Coffee, and the blank names are dropped. The receipt's COFFEE
    // then follows it, because transactions are handled before receipts and a spelling chosen in
    // this change counts for the records after it. On its own, COFFEE would keep its capitals.
    data.transactions.push_back(tagged({"coffee", "  ", ""}));
    data.receipts.push_back(receipt);
    TagNaming::normalizeChanges(data, previous);

    EXPECT_EQ(data.transactions[0].tags, (std::vector<std::string>{"fuel"}));
    // Equal tags are not enough for an untouched row: it must still count as the same record in
    // both lists.
    EXPECT_TRUE(data.transactions.sameRecord(0, previous.transactions, 0));
    EXPECT_EQ(data.transactions[1].tags, (std::vector<std::string>{"Fuel"}));
    EXPECT_EQ(data.transactions[2].tags, (std::vector<std::string>{"Coffee"}));
    EXPECT_EQ(data.receipts[0].tags, (std::vector<std::string>{"Coffee"}));
}

TEST(TagNaming, TheLibrarysSpellingWinsEvenInLowerCase) {
    AppData previous;
    // No tag record exists, so this row gives the spelling; the capital first letter is only for
    // names the library does not know.
    previous.transactions.push_back(tagged({"fuel"}));
    AppData data = previous;
    data.transactions.push_back(tagged({"Fuel"}));
    data.transactions.push_back(tagged({"  ", "\t"}));
    data.transactions.edit(0).notes = "edited, tags untouched";
    TagNaming::normalizeChanges(data, previous);
    EXPECT_EQ(data.transactions[1].tags, (std::vector<std::string>{"fuel"}));
    EXPECT_TRUE(data.transactions[2].tags.empty());
    EXPECT_EQ(data.transactions[0].tags, (std::vector<std::string>{"fuel"}));
}

TEST(TagNaming, ARenameOfATagRecordLeavesTheWholeChangeAlone) {
    AppData previous;
    previous.tags.push_back(tagNamed("Fuel"));
    AppData data = previous;
    // The record keeps its id and gets another name, which makes the change a rename. Nothing is
    // normalized then, so parking keeps its small letter too.
    data.tags.edit(0).name = "Fuels";
    data.transactions.push_back(tagged({"parking"}));
    TagNaming::normalizeChanges(data, previous);
    EXPECT_EQ(data.tags[0].name, "Fuels");
    EXPECT_EQ(data.transactions[0].tags, (std::vector<std::string>{"parking"}));
}

TEST(TagNaming, NewTagRecords) {
    {  // respelt from a previous transaction and accepted
        AppData previous;
        previous.transactions.push_back(tagged({"Groceries"}));
        AppData data = previous;
        // The key ignores case and outer spaces, so this record is matched with Groceries. That
        // name is held by a transaction and not by a tag record, so there is no repeat to refuse.
        data.tags.push_back(tagNamed("  groceries "));
        TagNaming::normalizeChanges(data, previous);
        EXPECT_EQ(names(data.tags), (std::vector<std::string>{"Groceries"}));
    }
    {  // a second record of an existing key
        AppData previous;
        previous.tags.push_back(tagNamed("Groceries"));
        AppData data = previous;
        // This is a second record for the key of Groceries, which raises the count of repeated
        // keys from 0 to 1.
        data.tags.push_back(tagNamed("groceries"));
        expectRefused(data, previous);
    }
    {  // two new records of one key in one change
        AppData previous;
        AppData data = previous;
        data.tags.push_back(tagNamed("Travel"));
        data.tags.push_back(tagNamed("travel"));
        expectRefused(data, previous);
    }
    {  // repeats an older library holds are tolerated
        AppData previous;
        previous.tags.push_back(tagNamed("Fuel"));
        previous.tags.push_back(tagNamed("fuel"));
        AppData data = previous;
        // Fuel and fuel make one repeat before and after the change, and only a higher count is
        // refused. Parking is settled by this new record, and the transaction's parking follows
        // it.
        data.tags.push_back(tagNamed("parking"));
        data.transactions.push_back(tagged({"parking", "FUEL"}));
        TagNaming::normalizeChanges(data, previous);
        EXPECT_EQ(names(data.tags), (std::vector<std::string>{"Fuel", "fuel", "Parking"}));
        EXPECT_EQ(data.transactions[0].tags, (std::vector<std::string>{"Parking", "Fuel"}));
    }
    {  // a blank new record gets the empty name
        AppData previous;
        AppData data = previous;
        data.tags.push_back(tagNamed("   "));
        TagNaming::normalizeChanges(data, previous);
        EXPECT_EQ(data.tags[0].name, "");
    }
}

TEST(TagNaming, ARemovedTagRecordGivesNoSpelling) {
    // A merge of 'travel' into its case variant 'Travel' removes the 'travel' record and
    // respells the rows; the removed record, first in the order, must not spell them back.
    struct Case {
        const char* name;
        bool targetHasRecord;
        std::vector<std::string> otherRows;  // previous rows beside the merged one
    };
    // In the third case the first old row still says travel. That exact name is barred along with
    // the removed record, so the spelling is taken from the next row's Travel.
    const Case cases[] = {
        {"target with a record", true, {}},
        {"target without a record", false, {"Travel"}},
        {"target without a record, source rows first", false, {"travel", "Travel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppData previous;
        previous.tags.push_back(tagNamed("travel", -1));
        if (c.targetHasRecord) previous.tags.push_back(tagNamed("Travel", 2));
        for (const auto& name : c.otherRows) previous.transactions.push_back(tagged({name}));
        previous.transactions.push_back(tagged({"travel", "Work"}));
        Receipt receipt;
        receipt.tags = {"travel"};
        previous.receipts.push_back(receipt);

        AppData data = previous;
        // Does the work of a merge: travel becomes Travel in the rows and the receipt, and then
        // the old record goes. The rows count as changed by this, so normalizeChanges looks their
        // names up again.
        for (std::size_t i = 0; i < data.transactions.size(); ++i)
            for (auto& name : data.transactions.edit(i).tags)
                if (name == "travel") name = "Travel";
        data.receipts.edit(0).tags = {"Travel"};
        data.tags.erase(0);
        TagNaming::normalizeChanges(data, previous);
        for (const auto& t : data.transactions) EXPECT_NE(t.tags.front(), "travel");
        EXPECT_EQ(data.transactions.back().tags, (std::vector<std::string>{"Travel", "Work"}));
        EXPECT_EQ(data.receipts[0].tags, (std::vector<std::string>{"Travel"}));
    }
}

TEST(TagNaming, TheRecordOfLowerOrderGivesTheSpelling) {
    AppData previous;
    // FUEL comes first in the list but has order 3. Fuel and fuel tie at 1 and the earlier of them
    // wins, as Tolls does over TOLLS at 2.
    previous.tags.push_back(tagNamed("FUEL", 3));
    previous.tags.push_back(tagNamed("Fuel", 1));
    previous.tags.push_back(tagNamed("fuel", 1));
    previous.tags.push_back(tagNamed("Tolls", 2));
    previous.tags.push_back(tagNamed("TOLLS", 2));
    AppData data = previous;
    data.transactions.push_back(tagged({"fUEL", "tolls"}));
    TagNaming::normalizeChanges(data, previous);
    EXPECT_EQ(data.transactions[0].tags, (std::vector<std::string>{"Fuel", "Tolls"}));
}

TEST(TagNaming, RuleTextsAreJudgedOneByOne) {
    AppData previous;
    previous.tags.push_back(tagNamed("Fuel"));
    Rule rule;
    rule.addTags = "Fuel";
    // The odd spaces and the repeat in this text show whether an unchanged field gets rewritten.
    rule.removeTags = " tolls ,tolls";
    previous.rules.push_back(rule);
    AppData data = previous;
    // Only addTags changes in this rule, so only that text is respelt, freed of its repeat and
    // joined with a comma and a space.
    data.rules.edit(0).addTags = "fuel,  parking, fuel";
    Rule added;
    added.addTags = "";
    added.removeTags = "work travel, FUEL";
    data.rules.push_back(added);
    TagNaming::normalizeChanges(data, previous);
    EXPECT_EQ(data.rules[0].addTags, "Fuel, Parking");
    EXPECT_EQ(data.rules[0].removeTags, " tolls ,tolls");
    EXPECT_EQ(data.rules[1].addTags, "");
    // The names of a rewritten text come back sorted, so Fuel stands before Work travel although
    // it was written last.
    EXPECT_EQ(data.rules[1].removeTags, "Fuel, Work travel");
}

TEST(TagNaming, MerchantsAndMovedRecords) {
    AppData previous;
    previous.tags.push_back(tagNamed("Fuel"));
    for (int i = 0; i < 20; ++i) previous.transactions.push_back(tagged({"fuel"}));
    Merchant merchant;
    merchant.tags = {"Fuel"};
    previous.merchants.push_back(merchant);

    AppData data = previous;
    data.transactions.erase(3);                           // a deletion shifts the rest
    data.transactions.insert(10, tagged({"FUEL"}));        // an insertion in the middle
    data.transactions.edit(15).notes = "not a tag change";
    data.merchants.edit(0).tags = {"fuel", "diesel"};
    TagNaming::normalizeChanges(data, previous);
    // The old rows are still seen as unchanged after the shift and keep fuel, although the tag
    // record says Fuel. Only the row inserted at 10 is new and takes the record's spelling.
    for (std::size_t i = 0; i < data.transactions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data.transactions[i].tags, (std::vector<std::string>{i == 10 ? "Fuel" : "fuel"}));
    }
    // A merchant's list keeps its own order, Fuel before Diesel, unlike the text of a rule.
    EXPECT_EQ(data.merchants[0].tags, (std::vector<std::string>{"Fuel", "Diesel"}));
}

TEST(TagNaming, EntriesRespellEachPiece) {
    struct Case {
        const char* text;
        std::vector<std::string> existing;
        const char* expected;
    };
    // A blank piece keeps its place here, unlike in rule texts, and a comma at the end leaves an
    // empty last piece. Only the first letter of an unknown name is raised, so iPhone becomes
    // IPhone.
    const Case cases[] = {
        {"work travel,  FUEL", {"Fuel", "Work Travel"}, "Work Travel, Fuel"},
        {"food, ,fuel", {"Fuel"}, "Food, , Fuel"},
        {"food,", {}, "Food, "},
        {"", {}, ""},
        {"iPhone", {}, "IPhone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TagNaming::entries(c.text, c.existing), c.expected);
    }
}

TEST(TagNaming, SpellingsFollowTheLibraryAcrossChanges) {
    // Each change starts from the library the last one produced, as in the store.
    AppData library;
    for (int i = 0; i < 30; ++i) library.transactions.push_back(tagged({i == 25 ? "zebra Crossing" : "Fuel"}));
    // Applies one edit to a copy, normalizes it against the library and stores the result as the
    // library for the next call. Spellings carried over from one call must therefore still be
    // right in the next.
    const auto change = [&](auto edit) {
        AppData data = library;
        edit(data);
        TagNaming::normalizeChanges(data, library);
        library = data;
    };
    change([](AppData& d) { d.transactions.push_back(tagged({"ZEBRA CROSSING"})); });
    EXPECT_EQ(library.transactions[30].tags, (std::vector<std::string>{"zebra Crossing"}));

    change([](AppData& d) {
        // These two rows are the last users of zebra Crossing. Once both are changed the spelling
        // must be forgotten, so the next zebra crossing is treated as new and becomes Zebra
        // crossing.
        d.transactions.edit(25).tags = {"Fuel"};
        d.transactions.edit(30).tags = {"Fuel"};
    });
    change([](AppData& d) { d.transactions.push_back(tagged({"zebra crossing"})); });
    EXPECT_EQ(library.transactions[31].tags, (std::vector<std::string>{"Zebra crossing"}));

    // Takes away the only row with Zebra crossing, so the mixed capitals of the next edit are
    // accepted as a new spelling and then hold for the receipt as well.
    change([](AppData& d) { d.transactions.erase(31); });
    change([](AppData& d) { d.transactions.edit(3).tags = {"Fuel", "ZeBrA crossing"}; });
    EXPECT_EQ(library.transactions[3].tags, (std::vector<std::string>{"Fuel", "ZeBrA crossing"}));
    change([](AppData& d) {
        Receipt receipt;
        receipt.tags = {"zebra CROSSING", "parking"};
        d.receipts.push_back(receipt);
    });
    EXPECT_EQ(library.receipts[0].tags, (std::vector<std::string>{"ZeBrA crossing", "Parking"}));

    // A library that shares nothing with the last one is read afresh.
    AppData other;
    other.receipts.push_back(Receipt{});
    other.receipts.edit(0).tags = {"PARKING"};
    AppData data = other;
    // parking is respelt from the receipt in other. ZeBrA crossing belongs to the earlier library
    // and must not show up here.
    data.transactions.push_back(tagged({"parking", "zebra crossing"}));
    TagNaming::normalizeChanges(data, other);
    EXPECT_EQ(data.transactions[0].tags, (std::vector<std::string>{"PARKING", "Zebra crossing"}));
}

namespace {

// The operation written plainly, record by record, to check the fast one against.
void plainNormalize(AppData& data, const AppData& previous) {
    // A record that is in both lists under different names is a rename. The return comes before
    // any write, so data stays as it was.
    for (const auto& tag : data.tags)
        for (const auto& old : previous.tags)
            if (old.id == tag.id && old.name != tag.name) return;
    // Sorting pointers leaves previous.tags unmoved. The sort has to be stable, because list order
    // decides between records of equal order.
    std::vector<const Tag*> ordered;
    for (const auto& t : previous.tags) ordered.push_back(&t);
    std::stable_sort(ordered.begin(), ordered.end(), [](const Tag* a, const Tag* b) { return a->order < b->order; });
    // Runs from the strongest source to the weakest, because the table below keeps the first name
    // it meets for a key.
    std::vector<std::string> known;
    for (const Tag* t : ordered) known.push_back(t->name);
    for (const auto& t : previous.transactions) known.insert(known.end(), t.tags.begin(), t.tags.end());
    for (const auto& r : previous.receipts) known.insert(known.end(), r.tags.begin(), r.tags.end());
    std::set<std::string> removed;  // names of tag records the change removed spell nothing
    for (const auto& old : previous.tags)
        if (!data.tags.find_if([&](const Tag& t) { return t.id == old.id; })) removed.insert(old.name);
    // Removed names are compared exactly and not by key: taking away the record travel bars travel
    // but still lets Travel spell that key. try_emplace leaves an existing entry alone, so the
    // first name in known wins.
    std::map<std::string, std::string> table;
    for (const auto& name : known)
        if (!CompanionValue::tagKey(name).empty() && !removed.count(name)) table.try_emplace(CompanionValue::tagKey(name), name);
    // New tag records go first, so that the spelling each one settles on is in the table when the
    // lists are handled. A record that was there before is skipped, even if its name differs from
    // the table's.
    for (std::size_t i = 0; i < data.tags.size(); ++i) {
        bool existed = false;
        for (const auto& old : previous.tags) existed = existed || old.id == data.tags[i].id;
        if (existed) continue;
        const std::string key = CompanionValue::tagKey(data.tags[i].name);
        // A blank name becomes empty and a known key takes its spelling. Anything else gets the
        // default form, asked for with an empty list of existing names.
        const std::string name = Text::trim(data.tags[i].name).empty() ? std::string()
                                 : table.count(key)                     ? table[key]
                                                                        : CompanionValue::tag(data.tags[i].name, {});
        data.tags.edit(i).name = name;
        if (!key.empty()) table[key] = name;
    }
    // Records minus distinct keys gives the number of surplus records: Fuel, fuel and Parking are
    // 3 records with 2 keys, so 1. Comparing the two counts lets an old repeat stand and stops a
    // change that adds one.
    const auto repeats = [](const RecordList<Tag>& tags) {
        std::set<std::string> keys;
        for (const auto& t : tags) keys.insert(CompanionValue::tagKey(t.name));
        return tags.size() - keys.size();
    };
    if (repeats(data.tags) > repeats(previous.tags)) throw AppError::message("That tag already exists. Use the existing tag instead.");
    // Writing the chosen spelling back makes a later form of the same key come out as the same
    // string, so comparing spellings is enough to drop repeats. If the table has no entry yet,
    // tolls and then TOLLS both give Tolls, and one is kept. All lists share the table, so the
    // order of the calls below affects the result.
    const auto normalise = [&](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& name : names) {
            const std::string key = CompanionValue::tagKey(name);
            if (key.empty()) continue;
            const std::string spelling = table.count(key) ? table[key] : CompanionValue::tag(name, {});
            if (std::find(out.begin(), out.end(), spelling) == out.end()) out.push_back(spelling);
            table[key] = spelling;
        }
        return out;
    };
    // A list counts as changed if its record is new or its tags differ from those under the same
    // id; position plays no part.
    const auto lists = [&](auto& now, const auto& before) {
        for (std::size_t i = 0; i < now.size(); ++i) {
            const auto* old = before.find_if([&](const auto& r) { return r.id == now[i].id; });
            if (!old || old->tags != now[i].tags) now.edit(i).tags = normalise(now[i].tags);
        }
    };
    lists(data.transactions, previous.transactions);
    lists(data.receipts, previous.receipts);
    lists(data.merchants, previous.merchants);
    const auto join = [](const std::vector<std::string>& names) {
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
        return out;
    };
    // The two texts of a rule are judged apart. addTags runs first, so a spelling it introduces is
    // used by removeTags.
    for (std::size_t i = 0; i < data.rules.size(); ++i) {
        const Rule* old = previous.rules.find_if([&](const Rule& r) { return r.id == data.rules[i].id; });
        if (!old || old->addTags != data.rules[i].addTags) data.rules.edit(i).addTags = join(normalise(csvTags(data.rules[i].addTags)));
        if (!old || old->removeTags != data.rules[i].removeTags)
            data.rules.edit(i).removeTags = join(normalise(csvTags(data.rules[i].removeTags)));
    }
}

// Writes the tag names of all five kinds of record as one text for comparison. The brackets keep
// names apart and show spaces at their edges, so [ fuel ] differs from [fuel]; ids and other
// fields are left out.
std::string describe(const AppData& d) {
    const auto list = [](const std::vector<std::string>& tags) {
        std::string out;
        for (const auto& t : tags) out += "[" + t + "]";
        return out + "\n";
    };
    std::string out;
    for (const auto& t : d.tags) out += "tag " + t.name + "\n";
    for (const auto& t : d.transactions) out += "t " + list(t.tags);
    for (const auto& r : d.receipts) out += "r " + list(r.tags);
    for (const auto& m : d.merchants) out += "m " + list(m.tags);
    for (const auto& r : d.rules) out += "rule " + r.addTags + "|" + r.removeTags + "\n";
    return out;
}

}  // namespace

TEST(TagNaming, AgreesWithThePlainReadingOverManyChanges) {
    // The fixed seed repeats the same changes on each run, so a failing step can be reached again.
    std::mt19937 random(7);
    // Many forms of a few keys, with blanks among them, make clashes, repeats and dropped names
    // frequent.
    const std::vector<std::string> words{"fuel", "Fuel", "FUEL", " fuel ", "café", "Cafe", "CAFÉ", "parking",
                                         "Parking", "", "  ", "tolls", "Tolls", "Zoo", "zoo"};
    const auto pick = [&] { return words[std::uniform_int_distribution<std::size_t>(0, words.size() - 1)(random)]; };
    const auto someTags = [&] {
        std::vector<std::string> tags;
        for (int n = std::uniform_int_distribution<int>(0, 3)(random); n > 0; --n) tags.push_back(pick());
        return tags;
    };
    AppData library;
    for (int i = 0; i < 40; ++i) library.transactions.push_back(tagged(someTags()));
    int refused = 0;
    for (int step = 0; step < 400; ++step) {
        AppData data = library;
        // An empty list gives index 0, which suits the insert; the edit and erase cases check for
        // an empty list first.
        const auto at = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size ? size - 1 : 0)(random); };
        switch (std::uniform_int_distribution<int>(0, 8)(random)) {
            case 0: if (!data.transactions.empty()) data.transactions.edit(at(data.transactions.size())).tags = someTags(); break;
            case 1: data.transactions.push_back(tagged(someTags())); break;
            case 2: if (!data.transactions.empty()) data.transactions.erase(at(data.transactions.size())); break;
            case 3: data.transactions.insert(at(data.transactions.size()), tagged(someTags())); break;
            case 4: data.tags.push_back(tagNamed(pick(), static_cast<std::int64_t>(at(3)))); break;
            case 5: {
                Receipt r;
                r.tags = someTags();
                data.receipts.push_back(r);
                break;
            }
            case 6: {
                Merchant m;
                m.tags = someTags();
                data.merchants.push_back(m);
                break;
            }
            case 8: if (!data.tags.empty()) data.tags.erase(at(data.tags.size())); break;
            // Only 7 lands here, since the other values from 0 to 8 have cases of their own.
            default: {
                Rule r;
                r.addTags = pick() + "," + pick();
                r.removeTags = pick();
                data.rules.push_back(r);
            }
        }
        // Both versions write into their argument, so the copy is taken before either runs. Each
        // call has its own try, so a refusal by one does not skip the other.
        AppData expected = data;
        bool expectedThrow = false, actualThrow = false;
        try { plainNormalize(expected, library); } catch (const AppError&) { expectedThrow = true; }
        try { TagNaming::normalizeChanges(data, library); } catch (const AppError&) { actualThrow = true; }
        SCOPED_TRACE(step);
        ASSERT_EQ(actualThrow, expectedThrow);
        if (actualThrow) {
            ++refused;
            // A refused change is dropped whole: library stays as it was and the next step starts
            // from it again.
            continue;
        }
        ASSERT_EQ(describe(data), describe(expected));
        library = data;
    }
    // A run that never met a refusal would leave that rule uncompared.
    EXPECT_GT(refused, 0);
}
