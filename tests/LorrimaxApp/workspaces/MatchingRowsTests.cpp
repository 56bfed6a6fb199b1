// The tag chip and the matching rows: texts, clicks, a stable sort over precomputed keys, the
// header's enabled states and the table model.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QWidget>

#include "kit/Kit.hpp"
#include "workspaces/MatchingRows.hpp"
#include "workspaces/ScopeEditorModel.hpp"
#include "workspaces/WorkspaceTagButton.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// The description is the merchant with a fixed prefix, so sorting by either column gives the same
// order. The day is in August 2024.
Transaction line(const char* merchant, std::int64_t cents, int day, std::vector<std::string> tags = {"Tax"}) {
    Transaction t;
    t.merchant = merchant;
    t.source.description = std::string("Card ") + merchant;
    t.source.amount = cents;
    t.source.date = Calendar::date(2024, 8, day);
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

// Turns rows into names so that an expected order can be written as a plain list.
std::vector<std::string> merchants(const RecordList<Transaction>& rows) {
    std::vector<std::string> out;
    for (const Transaction& t : rows) out.push_back(t.merchant);
    return out;
}

TEST(WorkspaceTagButton, TextsClicksAndANonAsciiName) {
    EXPECT_EQ(TagChip::texts("Fuel", 0, false).count, "0");
    EXPECT_EQ(TagChip::texts("Fuel", 12345, true).count, "12345");
    const auto off = TagChip::texts("Fuel", 3, false), on = TagChip::texts("Fuel", 3, true);
    EXPECT_EQ(off.tooltip, "Include Fuel in the workspace");
    EXPECT_EQ(on.tooltip, "Remove Fuel from the workspace");
    EXPECT_EQ(off.value, "Off");
    EXPECT_EQ(on.value, "On");
    EXPECT_EQ(off.symbol, "plus.circle");
    EXPECT_EQ(on.symbol, "checkmark.circle.fill");

    // A name made only of bytes above 0x7F takes a palette colour and draws.
    const std::string name = "日本の税";
    // Where char is signed, such bytes are negative, and a palette index computed from them
    // directly could fall outside the list. With no known tags passed, the colour has to come from
    // the palette.
    const QColor colour = ScopeEditor::tagColor(name, {});
    const std::vector<QColor> palette{tagTint("blue"),   tagTint("green"), tagTint("orange"), tagTint("purple"),
                                      tagTint("teal"),   tagTint("pink"),  tagTint("indigo")};
    EXPECT_NE(std::find(palette.begin(), palette.end(), colour), palette.end());
    int clicks = 0;
    WorkspaceTagButton chip(name, 7, false, colour, [&] { ++clicks; });
    chip.resize(160, 38);
    // Grabbing renders the chip without showing it, so its painting code runs on the non-ASCII
    // name.
    EXPECT_FALSE(chip.grab().isNull());
    EXPECT_EQ(chip.accessibleName().toStdString(), name);
    EXPECT_EQ(chip.accessibleDescription(), "Toggle this tag in the workspace");
    EXPECT_GE(chip.minimumSizeHint().height(), 38);
    // The callback runs on each click, but the chip was built as off and must not switch itself
    // on.
    chip.click();
    chip.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(chip.isChecked());  // only the host's redraw changes what the chip shows
}

TEST(MatchingRows, SortsStablyByEachColumnOverPrecomputedKeys) {
    RecordList<Transaction> rows;
    // This order decides the ties below: beta and Alpha share -500, gamma and Delta share day 2.
    rows.push_back(line("beta", -500, 3));
    rows.push_back(line("Alpha", -500, 1));
    rows.push_back(line("gamma", 200, 2));
    rows.push_back(line("Delta", -900, 2));
    using Names = std::vector<std::string>;
    struct Case {
        MatchingRows::SortOrder order;
        Names expected;
    };
    // Descending is not the ascending result reversed. By date, gamma stays ahead of Delta in both
    // directions, while a reversed list would swap them. Amounts compare with their sign, so -900
    // comes first when ascending.
    const Case cases[] = {
        {{MatchingRows::date, true}, {"beta", "gamma", "Delta", "Alpha"}},
        {{MatchingRows::date, false}, {"Alpha", "gamma", "Delta", "beta"}},
        // Equal amounts keep library order, in both directions.
        {{MatchingRows::amount, false}, {"Delta", "beta", "Alpha", "gamma"}},
        {{MatchingRows::amount, true}, {"gamma", "beta", "Alpha", "Delta"}},
        // Texts in the localized order, case aside (plain order would put "Delta" before "beta").
        {{MatchingRows::merchant, false}, {"Alpha", "beta", "Delta", "gamma"}},
        {{MatchingRows::description, true}, {"gamma", "Delta", "beta", "Alpha"}},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: the tens are the column, the last digit is 1 for
        // descending.
        SCOPED_TRACE(int(c.order.column) * 10 + c.order.descending);
        EXPECT_EQ(merchants(MatchingRows::sorted(rows, c.order)), c.expected);
    }
}

TEST(MatchingRows, HeaderStatesTargetsAndTheModel) {
    RecordList<Transaction> rows;
    rows.push_back(line("Officeworks", -12995, 5));
    rows.push_back(line("Telstra", -8000, 6, {"Phone", "Tax"}));
    // An id that is selected but not among the rows shown.
    const UUID hidden = UUID::random();

    struct Case {
        std::set<UUID> selection;
        MatchingRows::HeaderState state;
    };
    // The states are select all, clear, apply tags and edit. Clear needs any selected id, edit
    // exactly one, and apply tags a selected row that is shown. The hidden id alone therefore
    // enables clear and edit but not apply tags.
    const Case cases[] = {
        {{}, {true, false, false, false}},
        {{rows[0].id}, {true, true, true, true}},
        {{rows[0].id, rows[1].id}, {true, true, true, false}},
        {{hidden}, {true, true, false, true}},
    };
    for (const Case& c : cases) {
        const auto state = MatchingRows::header(rows, c.selection);
        EXPECT_EQ(state.selectAll, c.state.selectAll);
        EXPECT_EQ(state.clearSelection, c.state.clearSelection);
        EXPECT_EQ(state.applyTags, c.state.applyTags);
        EXPECT_EQ(state.edit, c.state.edit);
    }
    EXPECT_FALSE(MatchingRows::header({}, {}).selectAll);
    // The header counts ids, while this looks the row up among those shown, so a caller must
    // expect no target for a hidden selection.
    EXPECT_FALSE(MatchingRows::editTarget(rows, {hidden}));
    // The hidden id is passed over and the one shown row is found, although two ids are selected.
    EXPECT_EQ(MatchingRows::editTarget(rows, {rows[1].id, hidden})->merchant, "Telstra");
    // Keeps only the selected ids that still have a row.
    EXPECT_EQ(MatchingRows::trimmed({rows[1].id, hidden}, rows), std::set<UUID>{rows[1].id});

    // Handed to the model by address, so it is declared first and outlives the model.
    std::set<UUID> selection{rows[1].id};
    MatchingRowsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setSelection(&selection);
    model.setRows(rows);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(MatchingRows::amount, Qt::Horizontal, Qt::DisplayRole).toString(), "Amount");
    EXPECT_EQ(model.data(model.index(1, MatchingRows::date), Qt::DisplayRole).toString(), "2024-08-06");
    EXPECT_EQ(model.data(model.index(1, MatchingRows::tags), Qt::DisplayRole).toString(), "Phone, Tax");
    EXPECT_EQ(model.data(model.index(1, MatchingRows::tax), Qt::DisplayRole).toString(), "Tax not assessed");
    // Check marks are derived from the selection set: only the second row's id is in it.
    EXPECT_EQ(model.data(model.index(0, MatchingRows::check), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    EXPECT_EQ(model.data(model.index(1, MatchingRows::check), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_EQ(model.data(model.index(1, MatchingRows::check), Qt::AccessibleTextRole).toString(),
              "Select Telstra 2024-08-06");
    // Collects what the model reports, since a tick is passed on through toggled with the row's id
    // and its new state.
    std::vector<std::pair<UUID, bool>> switched;
    model.toggled = [&](const UUID& id, bool on) { switched.emplace_back(id, on); };
    EXPECT_TRUE(model.setData(model.index(0, MatchingRows::check), Qt::Checked, Qt::CheckStateRole));
    // Only the check column accepts a change. The size check below also proves that this refused
    // edit reported nothing.
    EXPECT_FALSE(model.setData(model.index(0, MatchingRows::merchant), "x", Qt::EditRole));
    ASSERT_EQ(switched.size(), 1u);
    EXPECT_EQ(switched[0], (std::pair{rows[0].id, true}));
}

}  // namespace
}  // namespace wexlet
