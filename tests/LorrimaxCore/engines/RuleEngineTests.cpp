/*
 * Checks the life of a rule: whether its conditions hold for a transaction, what applying it
 * writes, how the difference is put into words, and how several rules are ordered and chained.
 * Most tests build rules through one helper and change only the fields they need. The last test
 * joins the parts, since its preview runs rules in priority order and lets a later one see what an
 * earlier one changed.
 */
#include <gtest/gtest.h>

#include "EngineFixtures.hpp"
#include "LorrimaxCore/engines/RuleEngine.hpp"

using namespace wexlet;
using wexlet::testing::row;

namespace {

Rule ruleWhen(std::vector<RuleCondition> conditions) {
    Rule rule;
    rule.name = "Test rule";
    // Replaces the condition list instead of appending, because a new rule already holds one empty
    // condition that would keep it from matching.
    rule.conditions = std::move(conditions);
    return rule;
}

}  // namespace

TEST(RuleEngine, ConditionsByLabel) {
    Transaction t = row(2024, 8, 15, -1001, "Shell Coles Express");
    t.source.description = "SHELL COLES EXPRESS 1123 RICHMOND";
    t.source.account = "Everyday 1234";
    t.kind = TransactionKind::capital;
    struct Case {
        const char* field;
        const char* value;
        std::int64_t amount;
        bool holds;
    };
    // Labels must match exactly, so "merchant equals" never holds, while values ignore case.
    // Amounts are compared by size without sign: "10.00" is 1000 cents, so -1001 is greater and
    // -1000 is not. A limit of "-5" stays negative, and 1 cent exceeds it. Both date limits
    // include the day itself. Empty or unreadable values and unknown labels make the condition
    // fail.
    const Case cases[] = {
        {"Merchant equals", "shell coles EXPRESS", -1001, true},
        {"Merchant equals", "Shell", -1001, false},
        {"Merchant contains", "", -1001, false},
        {"Merchant contains", "COLES", -1001, true},
        {"Description contains", "richmond", -1001, true},
        {"Account equals", "EVERYDAY 1234", -1001, true},
        {"Account equals", "Everyday", -1001, false},
        {"Amount greater than", "10.00", -1000, false},
        {"Amount greater than", "10.00", 1000, false},
        {"Amount greater than", "10.00", -1001, true},
        {"Amount greater than", "$10", 1001, true},
        {"Amount greater than", "-5", -1, true},
        {"Amount less than", "ten", 1, false},
        {"Amount less than", "10.00", -999, true},
        {"Amount less than", "(10.00)", -1, false},
        {"Type equals", "capital PURCHASE", -1001, true},
        {"Type equals", "Purchase", -1001, false},
        {"Direction", "Outgoing", -1, true},
        {"Direction", "outgoing", 0, false},
        {"Direction", "INCOMING", 1, true},
        {"Direction", "in", 1, false},
        {"From date", "15/08/2024", -1001, true},
        {"To date", "2024-08-15", -1001, true},
        {"From date", "16/08/2024", -1001, false},
        {"To date", "14 Aug 2024", -1001, false},
        {"To date", "someday", -1001, false},
        {"merchant equals", "Shell Coles Express", -1001, false},
        {"Category contains", "x", -1001, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value + " " + std::to_string(c.amount));
        // A fresh copy for each case, so that the amount is the only field that differs from the
        // common row.
        Transaction probe = t;
        probe.source.amount = c.amount;
        EXPECT_EQ(RuleEngine::matches(ruleWhen({{c.field, c.value}}), probe), c.holds);
    }
    Rule disabled = ruleWhen({{"Merchant contains", "Shell"}});
    disabled.enabled = false;
    EXPECT_FALSE(RuleEngine::matches(disabled, t));
    // A rule without conditions matches nothing, although "all conditions hold" would be trivially
    // true for an empty list.
    EXPECT_FALSE(RuleEngine::matches(ruleWhen({}), t));
    EXPECT_FALSE(RuleEngine::matches(Rule{}, t));  // a new rule's only condition is empty
    // The conditions are joined by "and": the merchant fits, but -1001 is not incoming.
    EXPECT_FALSE(RuleEngine::matches(ruleWhen({{"Merchant contains", "Shell"}, {"Direction", "incoming"}}), t));
}

TEST(RuleEngine, ApplySetsWhatTheRuleGives) {
    Transaction t = row(2024, 8, 15, -1001, "Shop", {"Fuel"});
    t.businessPercent = 40;
    t.excluded = true;
    Rule rule = ruleWhen({{"Merchant contains", "Shop"}});
    rule.addTags = "Office, Travel";
    // Fuel goes although a blank follows it in the list, and Travel survives although "travel" is
    // named here.
    rule.removeTags = "travel, Fuel ";
    rule.workPercent = 150;
    rule.tax = TaxStatus::potential;
    // Taken before the call, and compared with "not earlier" because both readings may fall on the
    // same instant.
    const Date before = Date::now();
    RuleEngine::apply(rule, t);
    EXPECT_EQ(t.tags, (std::vector<std::string>{"Office", "Travel"}));
    EXPECT_EQ(t.workPercent, 100);
    EXPECT_EQ(t.tax, TaxStatus::potential);
    EXPECT_EQ(t.merchant, "Shop");
    EXPECT_EQ(t.ruleID, rule.id);
    EXPECT_EQ(t.confidence, "User-authored rule");
    EXPECT_GE(t.modifiedAt, before);
    // The rule gives neither a business share nor an exclusion, so both keep the values set above.
    EXPECT_EQ(t.businessPercent, 40);
    EXPECT_TRUE(t.excluded);

    // Runs on the result of the first call, so the new tags join Office and Travel. Percentages
    // are held within 0 to 100: 150 became 100, and -5 becomes 0.
    Rule low = rule;
    low.workPercent = -5;
    low.addTags = "b,A";
    low.removeTags = "";
    RuleEngine::apply(low, t);
    EXPECT_EQ(t.workPercent, 0);
    EXPECT_EQ(t.tags, (std::vector<std::string>{"A", "Office", "Travel", "b"}));
}

TEST(RuleEngine, ChangesDescribeTheDifference) {
    Transaction t = row(2024, 8, 15, -1001, "", {"Zoo", "Fuel"});
    t.gst = GSTTreatment::gst;
    t.gstConfirmed = true;
    Rule rule = ruleWhen({{"Description contains", "shop"}});
    rule.name = "Fuel stations";
    rule.merchant = "Shell";
    rule.addTags = "Tax";
    // The treatment equals the one already set, so no line reports it. Giving one still withdraws
    // the confirmation, which is why that line appears.
    rule.gst = GSTTreatment::gst;
    rule.workPercent = 60;
    EXPECT_EQ(RuleEngine::changes(rule, t),
              "Tags: Fuel, Zoo → Fuel, Tax, Zoo\n"
              "Merchant: — → Shell\n"
              "GST confirmed: true → false\n"
              "Work %: 100 → 60\n"
              "Rule: Fuel stations; confidence: user-authored rule; modification time updated");

    Rule sameGST = ruleWhen({{"Description contains", "shop"}});
    sameGST.name = "GST only";
    sameGST.gst = GSTTreatment::gst;
    EXPECT_EQ(RuleEngine::changes(sameGST, t),
              "GST confirmed: true → false\nRule: GST only; confidence: user-authored rule; modification time updated");
    Rule clearing = ruleWhen({{"Description contains", "shop"}});
    clearing.name = "Untag";
    clearing.removeTags = "Zoo, Fuel";
    clearing.tax = TaxStatus::personal;
    // An emptied tag list is shown as a dash, and the tax status by its label, "Private", not by
    // the name used in the code.
    EXPECT_EQ(RuleEngine::changes(clearing, t),
              "Tags: Fuel, Zoo → —\nTax: Unreviewed → Private\nRule: Untag; confidence: user-authored rule; modification time "
              "updated");
    t.gstConfirmed = false;
    // With nothing left to withdraw, only the closing line remains; it is written even when no
    // other field changes.
    EXPECT_EQ(RuleEngine::changes(sameGST, t), "Rule: GST only; confidence: user-authored rule; modification time updated");
}

TEST(RuleEngine, OrderAndOverlaps) {
    // The copies share one id, so each gets its own below.
    Rule a = ruleWhen({{"Merchant contains", "s"}}), b = a, c = a, d = a;
    a.id = *UUID::parse("00000000-0000-4000-8000-00000000000B");
    b.id = *UUID::parse("00000000-0000-4000-8000-00000000000A");
    c.id = *UUID::parse("00000000-0000-4000-8000-000000000001");
    c.priority = -1;
    d.id = *UUID::parse("00000000-0000-4000-8000-000000000000");
    d.priority = 3;
    // Priority decides first, lowest value in front, and the id breaks ties. So d comes last
    // despite the smallest id, and b precedes a because 0A sorts before 0B.
    const auto ordered = RuleEngine::ordered(RecordList<Rule>{a, d, b, c});
    ASSERT_EQ(ordered.size(), 4u);
    EXPECT_EQ(ordered[0].id, c.id);
    EXPECT_EQ(ordered[1].id, b.id);
    EXPECT_EQ(ordered[2].id, a.id);
    EXPECT_EQ(ordered[3].id, d.id);

    Rule other = ruleWhen({{"Merchant equals", "Shop"}});
    const RecordList<Transaction> rows{row(2024, 8, 1, -1, "Shop"), row(2024, 8, 1, -1, "Tram"), row(2024, 8, 1, -1, "Taxi")};
    // Counts rows matched by more than one rule, not pairs of rules. Tram and Taxi contain no "s"
    // and match none.
    EXPECT_EQ(RuleEngine::overlaps(RecordList<Rule>{a, b, other}, rows), 1u);  // three rules match the first row: once
    EXPECT_EQ(RuleEngine::overlaps(RecordList<Rule>{other}, rows), 0u);
    EXPECT_EQ(RuleEngine::overlaps({}, rows), 0u);
}

TEST(ImportRuleEffect, PreviewChainsTheRules) {
    Rule naming = ruleWhen({{"Description contains", "shell"}});
    naming.name = "Name Shell";
    naming.priority = 1;
    naming.merchant = "Shell";
    // Cannot match the row as imported, whose merchant is "Shell Coles Express"; it holds only
    // after the first rule has renamed it to "Shell".
    Rule tagging = ruleWhen({{"Merchant equals", "shell"}});
    tagging.name = "Fuel";
    tagging.addTags = "Fuel";
    tagging.priority = 2;

    Transaction fuel = row(2024, 8, 15, -5000, "Shell Coles Express");
    fuel.source.description = "SHELL COLES EXPRESS 1123";
    Transaction other = row(2024, 8, 16, -100, "Cafe");
    // The Cafe row meets no rule and so leaves no entry.
    const auto effects = ImportRuleEffect::preview(RecordList<Transaction>{fuel, other}, RecordList<Rule>{naming, tagging});
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0].id, fuel.id);
    // The title keeps the merchant from before the rules ran, and its last part appears only when
    // more than one rule applied, as the single-rule preview below shows.
    EXPECT_EQ(effects[0].title, "2024-08-15 · Shell Coles Express · Multiple rules");
    EXPECT_EQ(effects[0].details,
              "Priority 1: Merchant: Shell Coles Express → Shell\n"
              "Rule: Name Shell; confidence: user-authored rule; modification time updated\n\n"
              "Priority 2: Tags: — → Fuel\n"
              "Rule: Fuel; confidence: user-authored rule; modification time updated");

    const auto single = ImportRuleEffect::preview(RecordList<Transaction>{fuel}, RecordList<Rule>{naming});
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].title, "2024-08-15 · Shell Coles Express");
    EXPECT_TRUE(ImportRuleEffect::preview(RecordList<Transaction>{fuel}, {}).empty());
}
