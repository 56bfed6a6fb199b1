// The working-from-home and car ledgers: estimates, the checks of "Save record" in their
// order, and the save and delete steps with what the form keeps.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <limits>

#include "../settings/TagRuleTestSupport.hpp"
#include "shell/ContentModel.hpp"
#include "kit/Kit.hpp"
#include "tax/TaxHub.hpp"
#include "tax/ToolView.hpp"
#include "WexletCompanion/DiskWrites.hpp"
#include "WexletCompanion/Text.hpp"

namespace wexlet {
namespace {

// Checks the ledger in three layers: the estimate and save rules on plain records, the form over a
// demo library, and the hub that hosts the form. A save reads the units, rate and cost, refuses at
// the first failure, and otherwise stamps the record with the tool and year before the store
// writes it. The form holds one unfinished entry for each tool, and the tests check that it
// survives refusals, failed writes and switching. Only a successful save clears it.
TaxToolRecord record(std::string method, double units, double rate, std::int64_t cost, std::int64_t work) {
    TaxToolRecord r;
    r.method = std::move(method);
    r.units = units;
    r.rate = rate;
    r.cost = cost;
    r.workPercent = work;
    return r;
}

TEST(ToolModel, EstimatesByMethod) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        TaxToolRecord entry;
        std::int64_t cents;
    };
    // The method picks the fields that count. Fixed rate is units times rate, 100 x 0.67 = 67.00,
    // and ignores the cost and work percentage given; actual cost takes 33% of 1000.00 and ignores
    // units and rate. A negative or unusable product gives 0, not an error.
    const Case cases[] = {
        {record("Fixed rate", 100, 0.67, 999999, 10), 6700},
        {record("Actual cost", 100, 0.67, 100000, 33), 33000},
        {record("Logbook", 0, 0, 3, 50), 2},  // 1.5 rounds away from zero
        {record("Cents per kilometre", -5, 2, 0, 100), 0},
        {record("Fixed rate", nan, 2, 0, 100), 0},
        {record("Fixed rate", 1e7, 1e5, 0, 100), 0},  // 1e14 cents and more: no estimate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.method + " " + std::to_string(c.entry.units));
        EXPECT_EQ(c.entry.estimate(), c.cents);
    }
    // The rounded estimates are added: 6700 + 33000 + 2.
    EXPECT_EQ(ToolModel::total({cases[0].entry, cases[1].entry, cases[2].entry}), 39702);
    EXPECT_EQ(ToolModel::total({}), 0);
}

TEST(ToolModel, SaveChecksInOrderAndKeepsANegativeCost) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double units, rate;
        const char* cost;
        std::optional<std::string> refusal;
    };
    // NaN compares false with everything, so a plain upper limit would let it through, and
    // infinity times a rate of 0 is NaN as well. Zero units and rate are allowed. A cost may carry
    // a dollar sign, thousands commas and the currency on either side, but not be empty.
    const Case cases[] = {
        {1e6, 1000, "1.00", ToolModel::unitsError},  // the product reaches 1,000,000,000
        {0, 0, "0.00", std::nullopt},
        {-1, 2, "0.00", ToolModel::unitsError},
        {nan, 2, "0.00", ToolModel::unitsError},
        {std::numeric_limits<double>::infinity(), 0, "0.00", ToolModel::unitsError},
        {-1, 2, "abc", ToolModel::unitsError},  // the units are checked first
        {1, 1, "", std::string("Invalid monetary value: ")},
        {1, 1, "(12.00)", ToolModel::negativeCost},
        {8, 0.67, "1,234.50", std::nullopt},
        {1, 1, "$1,234.50 AUD", std::nullopt},
        {1, 1, "AUD 1,234.50", std::nullopt},
        {1, 1, "abc", std::string("Invalid monetary value: abc")},
        {1, 1, "1.2.3", std::string("Invalid monetary value: 1.2.3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cost) + " " + std::to_string(c.units));
        TaxToolRecord entry = record("Fixed rate", c.units, c.rate, 0, 100);
        // Returns the refusal, or nothing when the record may be saved. The record itself is
        // changed on the way, which is what the checks below look at.
        EXPECT_EQ(ToolModel::prepareSave(entry, c.cost, "Car", 2025), c.refusal);
        if (!c.refusal) {
            if (std::string(c.cost).find("1,234.50") != std::string::npos) {
                EXPECT_EQ(entry.cost, 123450);
            }
            EXPECT_EQ(entry.tool, "Car");
            EXPECT_EQ(entry.year, 2025);
        }
    }
    // Even a refused negative cost is written into the record, so the form goes on holding what
    // the user entered.
    TaxToolRecord negative = record("Actual cost", 1, 1, 0, 100);
    ToolModel::prepareSave(negative, "(12.00)", "WFH", 2024);
    EXPECT_EQ(negative.cost, -1200);
}

TEST(ToolModel, TextsOfTheToolsAndYears) {
    EXPECT_EQ(ToolModel::subtitle(Country::australia, 2024),
              "Estimate only · FY2024–2025. User-entered rates; eligibility, annual limits and overlapping claims are not "
              "automatically checked.");
    // A calendar financial year is named by its one year.
    EXPECT_EQ(ToolModel::subtitle(Country::us, 2024).rfind("Estimate only · FY2024. User-entered", 0), 0u);
    EXPECT_EQ(ToolModel::methods("WFH"), (std::vector<std::string>{"Fixed rate", "Actual cost"}));
    EXPECT_EQ(ToolModel::methods("Car"), (std::vector<std::string>{"Cents per kilometre", "Logbook"}));
    TaxToolRecord entry;
    EXPECT_EQ(ToolModel::evidenceLabel(entry), "Link evidence (0)");
    const UUID receipt = UUID::random();
    ToolModel::linkEvidence(entry, receipt);
    // Linking the same receipt again changes nothing, so the count stays at one.
    ToolModel::linkEvidence(entry, receipt);
    EXPECT_EQ(ToolModel::evidenceLabel(entry), "Link evidence (1)");
    entry.cost = 123456;
    EXPECT_EQ(ToolModel::costText(entry), "1234.56");
}

struct Ledger {
    // The order of the members matters: the view is built on the library's environment, so it must
    // be declared after the library, and is then destroyed before it.
    testing::DemoLibrary demo;
    Store& store = *demo.store;
    ToolView view{demo.host.environment, "WFH", 2024};

    // Goes through key events so that the form sees an edit by the user. The selection makes the
    // text replace what was there.
    void type(QLineEdit* field, const QString& text) {
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Reads the store and not the form, so an entry that was only typed never counts as saved.
    std::vector<TaxToolRecord> saved(const std::string& tool = "WFH", int year = 2024) const {
        return ToolModel::entries(store.data(), tool, year);
    }
};

TEST(ToolView, SavingAddsTheRecordAndDeletingWritesARecoveryPoint) {
    Ledger l;
    EXPECT_EQ(l.view.entryPanel()->titleLabel()->text(), "Working from home records");
    // A new entry starts out dated today.
    EXPECT_EQ(l.view.entry().date, ContentModel::localToday());
    l.type(l.view.labelField(), "Home office");
    l.type(l.view.unitsField(), "100");
    l.type(l.view.rateField(), "0.67");
    EXPECT_EQ(l.view.estimateLabel()->text().toStdString(), "Estimate: " + Text::currency(6700, "AUD"));
    ASSERT_TRUE(l.view.saveRecord());
    EXPECT_EQ(l.store.notice(), "Save WFH calculation");
    ASSERT_EQ(l.saved().size(), 1u);
    // A copy, as later saves and the delete change the stored list.
    const TaxToolRecord first = l.saved()[0];
    EXPECT_EQ(first.label, "Home office");
    EXPECT_EQ(first.estimate(), 6700);
    // The form starts afresh.
    EXPECT_EQ(l.view.labelField()->text(), "");
    // The new id makes the next save add a record; keeping the old one would overwrite the record
    // just saved.
    EXPECT_NE(l.view.entry().id, first.id);

    // A second, then the first edited: it keeps its place.
    l.type(l.view.labelField(), "Second");
    ASSERT_TRUE(l.view.saveRecord());
    l.view.edit(first.id);
    EXPECT_EQ(l.view.costField()->text(), "0.00");
    // Changing the index from code does not emit activated, so the signal is sent by hand on the
    // next line.
    l.view.methodBox()->setCurrentIndex(1);
    emit l.view.methodBox()->activated(1);
    l.type(l.view.costField(), "1000.00");
    // The estimate of an actual cost follows the stored cost, not the text being typed.
    EXPECT_EQ(l.view.estimateLabel()->text().toStdString(), "Estimate: " + Text::currency(0, "AUD"));
    l.view.workUse()->setValue(33);
    // Saving is what turns the cost text into the stored amount. 33% of 1000.00 then gives 330.00,
    // where the label above still showed zero.
    ASSERT_TRUE(l.view.saveRecord());
    ASSERT_EQ(l.saved().size(), 2u);
    EXPECT_EQ(l.saved()[0].id, first.id);
    EXPECT_EQ(l.saved()[0].estimate(), 33000);
    // The added zero is the second record, saved with a label but no units or rate.
    EXPECT_EQ(l.view.totalLabel()->text().toStdString(), "Total estimate: " + Text::currency(33000 + 0, "AUD"));
    const auto rows = l.view.rowTexts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], "Home office");

    // Never on the car ledger, nor another year.
    EXPECT_TRUE(l.saved("Car").empty());
    EXPECT_TRUE(l.saved("WFH", 2025).empty());

    // Read just before the delete, so the difference of one belongs to that step and not to the
    // earlier saves.
    const auto points = l.store.recoveryRevision();
    ASSERT_TRUE(l.view.remove(first.id));
    EXPECT_EQ(l.store.notice(), "Delete calculation");
    EXPECT_EQ(l.store.recoveryRevision(), points + 1);
    EXPECT_EQ(l.saved().size(), 1u);
}

TEST(ToolView, RefusalsKeepTheEntryAndSwitchingToolsKeepsWhatIsTyped) {
    Ledger l;
    l.type(l.view.labelField(), "Desk");
    l.type(l.view.unitsField(), "1000000");
    l.type(l.view.rateField(), "1000");
    EXPECT_FALSE(l.view.saveRecord());
    EXPECT_EQ(l.store.error(), ToolModel::unitsError);
    EXPECT_EQ(l.view.labelField()->text(), "Desk");

    // The rate is still 1000, so 10 units make 10,000 and pass the first check. Otherwise the cost
    // would never be reached.
    l.type(l.view.unitsField(), "10");
    l.type(l.view.costField(), "(12.00)");
    EXPECT_FALSE(l.view.saveRecord());
    EXPECT_EQ(l.store.error(), ToolModel::negativeCost);
    EXPECT_EQ(l.view.entry().cost, -1200);

    // The store refuses the step (the disk fails): nothing typed is lost.
    l.type(l.view.costField(), "12.00");
    // The entry is valid by now, so the failing disk is the only reason left for the refusal.
    DiskWrites::failAfter(0);
    EXPECT_FALSE(l.view.saveRecord());
    DiskWrites::heal();
    EXPECT_TRUE(l.saved().empty());
    EXPECT_EQ(l.view.labelField()->text(), "Desk");
    EXPECT_EQ(l.view.costField()->text(), "12.00");

    // To the car ledger and back: the working-from-home entry is still there.
    l.view.setTool("Car");
    EXPECT_EQ(l.view.entryPanel()->titleLabel()->text(), "Car expense records");
    EXPECT_EQ(l.view.labelField()->text(), "");
    EXPECT_EQ(l.view.methodBox()->currentText(), "Cents per kilometre");
    // Typed but not saved, so that both tools hold an unfinished entry while the test switches
    // between them.
    l.type(l.view.labelField(), "Client visit");
    l.view.setTool("WFH");
    EXPECT_EQ(l.view.labelField()->text(), "Desk");
    EXPECT_EQ(l.view.unitsField()->text(), "10");
    l.view.setTool("Car");
    EXPECT_EQ(l.view.labelField()->text(), "Client visit");
    // A new year keeps the entry and gives it that year when saved.
    l.view.setYear(2025);
    EXPECT_EQ(l.view.labelField()->text(), "Client visit");
    // The entry was begun while the view stood at 2024; the year is set when saving, so it lands
    // in 2025.
    ASSERT_TRUE(l.view.saveRecord());
    EXPECT_EQ(l.store.notice(), "Save Car calculation");
    EXPECT_EQ(l.saved("Car", 2025).size(), 1u);
}

TEST(ToolView, TheTaxHubKeepsTheLedgerAcrossToolsAndYears) {
    testing::DemoLibrary demo;
    TaxHub hub(demo.host.environment, false);
    hub.selectSection("Tools");
    auto* ledger = hub.content()->findChild<ToolView*>();
    ASSERT_NE(ledger, nullptr);
    // setText() does not emit textEdited, so the signal is sent by hand for the ledger to take the
    // text as typed.
    ledger->labelField()->setText("Typed");
    emit ledger->labelField()->textEdited("Typed");
    // Goes by way of another tool, so the ledger has to survive not being the one selected.
    hub.selectTool("Assets");
    hub.selectTool("Car");
    hub.setYear(2023);
    // The same object is expected, because a newly built ledger would have lost the unfinished
    // text.
    EXPECT_EQ(hub.content()->findChild<ToolView*>(), ledger);
    EXPECT_EQ(ledger->tool(), "Car");
    EXPECT_EQ(ledger->year(), 2023);
    hub.selectTool("WFH");
    EXPECT_EQ(ledger->labelField()->text(), "Typed");
}

}  // namespace
}  // namespace wexlet
