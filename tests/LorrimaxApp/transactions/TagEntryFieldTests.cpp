#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "AppTestSupport.hpp"
#include "TagListGeometry.hpp"
#include "transactions/TagEntryField.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using Names = std::vector<std::string>;
using Key = TagFieldState::Key;

// A transaction row carrying tags: each one counts once towards its tags' weights.
Transaction tagged(std::vector<std::string> tags) {
    Transaction t;
    t.source.filename = "Statement.csv";
    t.source.date = Calendar::date(2024, 8, 15);
    t.source.description = "SHOP";
    t.source.amount = -1000;
    t.source.account = "Everyday";
    t.merchant = "Shop";
    t.currency = "AUD";
    t.tags = std::move(tags);
    return t;
}

// 'Groceries' used 3 times, 'Big Grocer' 12 times, 'Fuel' once.
void addVocabulary(AppData& data) {
    for (const char* name : {"Groceries", "Big Grocer"}) data.tags.push_back(Tag{.name = name});
    for (int i = 0; i < 3; ++i) data.transactions.push_back(tagged({"Groceries"}));
    for (int i = 0; i < 12; ++i) data.transactions.push_back(tagged({"Big Grocer"}));
    data.transactions.push_back(tagged({"Fuel"}));
}

TagFieldState focusedState(const AppData& data) {
    TagFieldState state;
    state.focusGained(data);
    return state;
}

TEST(TagFieldState, SuggestionsForTheEntryBeingTyped) {
    AppData data;
    addVocabulary(data);
    for (const char* name : {"Gross A", "Gross B", "Gross C", "Gross D", "Gross E", "Gross F"})
        data.tags.push_back(Tag{.name = name});
    const TagFieldState state = focusedState(data);
    struct Case {
        const char* text;
        Names suggestions;
    };
    const Case cases[] = {
        {"", {}},
        {"gro, ", {}},
        {"Groceries, ", {}},
        // Only 'Groceries' begins with the entry, so it comes before the heavier 'Big Grocer'
        // (eight names match, six are offered).
        {"groc", {"Groceries", "Big Grocer"}},
        {"gro", {"Groceries", "Gross A", "Gross B", "Gross C", "Gross D", "Gross E"}},
        // Neither begins with it: the heavier first.
        {"ocer", {"Big Grocer", "Groceries"}},
        // Names already entered are never offered again, whatever their case or accents.
        {"GROCÉRIES, groc", {"Big Grocer"}},
        {"Fuel, fu", {}},
        {"zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(state.suggestions(c.text), c.suggestions);
    }

    TagFieldState unfocused = state;
    unfocused.focused = false;
    EXPECT_TRUE(unfocused.suggestions("groc").empty());
    TagFieldState dismissed = state;
    dismissed.dismissed = true;
    EXPECT_TRUE(dismissed.suggestions("groc").empty());
}

TEST(TagFieldState, RespellingOnATrailingCommaAndOnLeaving) {
    AppData data;
    addVocabulary(data);
    struct Case {
        const char* typed;
        std::optional<std::string> afterComma;
        std::string afterLeaving;
    };
    const Case cases[] = {
        {"groceries,", "Groceries, ", "Groceries, "},
        {"new tag,", "New tag, ", "New tag, "},
        {"groceries, fuel", std::nullopt, "Groceries, Fuel"},
        {"groceries, petrol", std::nullopt, "Groceries, Petrol"},
        {"Groceries, ", std::nullopt, "Groceries, "},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TagFieldState state = focusedState(data);
        state.highlighted = 2;
        state.dismissed = true;
        EXPECT_EQ(state.textChanged(c.typed), c.afterComma);
        // Any change of the text shows the list again, from its first row.
        EXPECT_EQ(state.highlighted, 0u);
        EXPECT_FALSE(state.dismissed);
        EXPECT_EQ(state.focusLost(c.typed), c.afterLeaving);
        EXPECT_FALSE(state.focused);
    }
}

TEST(TagFieldState, KeysMoveAcceptAndDismissOnlyWhileTheListShows) {
    AppData data;
    addVocabulary(data);
    data.tags.push_back(Tag{.name = "Grout"});
    TagFieldState state = focusedState(data);
    const std::string text = "fuel, gro";  // Groceries, Grout, Big Grocer
    ASSERT_EQ(state.suggestions(text), (Names{"Groceries", "Grout", "Big Grocer"}));

    struct Step {
        Key key;
        std::size_t highlighted;
    };
    // Up from the first row wraps to the third; Down from the third wraps to the first.
    for (const Step step : {Step{Key::up, 2}, Step{Key::down, 0}, Step{Key::down, 1}, Step{Key::down, 2},
                            Step{Key::down, 0}}) {
        const auto outcome = state.key(step.key, text);
        EXPECT_TRUE(outcome.consumed);
        EXPECT_FALSE(outcome.text.has_value());
        EXPECT_EQ(state.highlighted, step.highlighted);
    }
    // The earlier entry keeps its written form; the completed text ends with a separator.
    auto accepted = state.key(Key::accept, text);
    EXPECT_TRUE(accepted.consumed);
    EXPECT_EQ(accepted.text, std::optional<std::string>("fuel, Groceries, "));
    state.highlighted = 1;
    EXPECT_EQ(state.key(Key::accept, "Fuel, , gro").text, std::optional<std::string>("Fuel, Grout, "));

    // Escape hides the list; then no key is the list's until the text changes.
    EXPECT_TRUE(state.key(Key::escape, text).consumed);
    EXPECT_TRUE(state.dismissed);
    for (const Key key : {Key::down, Key::up, Key::accept, Key::escape}) EXPECT_FALSE(state.key(key, text).consumed);
    state.textChanged("fuel, gro ");
    EXPECT_TRUE(state.key(Key::down, "fuel, gro ").consumed);
    // A text with no suggestions passes every key on.
    for (const Key key : {Key::down, Key::up, Key::accept, Key::escape}) EXPECT_FALSE(state.key(key, "fuel, ").consumed);
}

// ---- The widget, driven by real key events ------------------------------------------------

struct FieldInDialog {
    testing::ScratchLibrary library;
    QDialog dialog;
    TagEntryField* field = nullptr;
    QLineEdit* next = nullptr;
    QPushButton* defaultButton = nullptr;
    int defaultPresses = 0;

    FieldInDialog() {
        EXPECT_TRUE(library.store->perform("Add tags", [](AppData& data) {
            data.transactions.clear();
            addVocabulary(data);
        }));
        auto* layout = new QVBoxLayout(&dialog);
        field = new TagEntryField(*library.store, "Add tags", &dialog);
        next = new QLineEdit(&dialog);
        defaultButton = new QPushButton(QStringLiteral("Apply"), &dialog);
        defaultButton->setDefault(true);
        QObject::connect(defaultButton, &QPushButton::clicked, [this] { ++defaultPresses; });
        layout->addWidget(field);
        layout->addWidget(next);
        layout->addWidget(defaultButton);
        dialog.resize(360, 260);
        dialog.show();
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field->lineEdit()->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
    }
    std::string text() const { return field->text(); }
    QWidget* focus() const { return QApplication::focusWidget(); }
};

TEST(TagEntryField, ListKeysStayInTheFieldWhileSuggestionsShow) {
    FieldInDialog f;
    QSignalSpy edits(f.field, &TagEntryField::textEdited);
    QTest::keyClicks(f.field->lineEdit(), "gro");
    ASSERT_EQ(f.field->suggestions(), (Names{"Groceries", "Big Grocer"}));
    ASSERT_EQ(f.field->suggestionRows().size(), 2u);
    EXPECT_EQ(f.field->suggestionRows()[1]->accessibleName(), QStringLiteral("Use tag Big Grocer"));
    EXPECT_TRUE(f.field->completionList()->isVisible());

    // Tab completes instead of moving the focus on.
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(f.field->state().highlighted, 1u);
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(f.text(), "Big Grocer, ");
    EXPECT_EQ(f.focus(), f.field->lineEdit());
    EXPECT_TRUE(f.field->suggestions().empty());
    EXPECT_EQ(edits.last().at(0).toString(), QStringLiteral("Big Grocer, "));

    // Return completes instead of pressing the dialog's default button.
    QTest::keyClicks(f.field->lineEdit(), "gro");
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.text(), "Big Grocer, Groceries, ");
    EXPECT_EQ(f.defaultPresses, 0);
    // Both names are entered now, so nothing is offered again.
    QTest::keyClicks(f.field->lineEdit(), "gr");
    EXPECT_TRUE(f.field->suggestions().empty());
}

TEST(TagEntryField, EscapeHidesTheListAndClosedListKeysActAsUsual) {
    FieldInDialog f;
    QTest::keyClicks(f.field->lineEdit(), "fuel,ocer");
    ASSERT_EQ(f.field->suggestions(), (Names{"Big Grocer", "Groceries"}));
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_TRUE(f.field->suggestions().empty());
    EXPECT_FALSE(f.field->completionList()->isVisible());
    // Any typed character, a space too, brings the list back from its first row.
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Down);  // closed list: the field's own key
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(f.field->lineEdit(), "r");
    EXPECT_EQ(f.field->suggestions(), (Names{"Big Grocer", "Groceries"}));
    EXPECT_EQ(f.field->state().highlighted, 0u);

    // With the list closed, Return reaches the default button and Tab moves the focus on.
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Escape);
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.defaultPresses, 1);
    EXPECT_EQ(f.text(), "Fuel, ocer");
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(f.focus(), f.next);
    // Leaving respells the entries; the list went with the focus.
    EXPECT_EQ(f.text(), "Fuel, Ocer");
    EXPECT_EQ(f.field->completionList()->isVisible(), false);
    // Coming back shows the list again (its entry still matches); the first Escape is the
    // list's, the second the dialog's.
    f.field->lineEdit()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(f.field->suggestions(), (Names{"Big Grocer", "Groceries"}));
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(f.dialog.isVisible());
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Escape);
    EXPECT_FALSE(f.dialog.isVisible());
}

TEST(TagEntryField, CommaClickAndFocusRequest) {
    FieldInDialog f;
    QSignalSpy edits(f.field, &TagEntryField::textEdited);
    QTest::keyClicks(f.field->lineEdit(), "groceries,");
    EXPECT_EQ(f.text(), "Groceries, ");
    EXPECT_EQ(edits.last().at(0).toString(), QStringLiteral("Groceries, "));

    // A click on a row completes and keeps the typing in the field.
    QTest::keyClicks(f.field->lineEdit(), "big");
    ASSERT_EQ(f.field->suggestionRows().size(), 1u);
    QTest::mouseClick(f.field->suggestionRows()[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.text(), "Groceries, Big Grocer, ");
    EXPECT_EQ(f.focus(), f.field->lineEdit());

    // The host's text is not echoed back; a request moves the focus in with a fresh
    // vocabulary (a tag added while the field was away is offered).
    f.next->setFocus(Qt::TabFocusReason);
    const int before = edits.count();
    f.field->setText("pet");
    EXPECT_EQ(edits.count(), before);
    ASSERT_TRUE(f.library.store->perform("Add tag", [](AppData& data) { data.tags.push_back(Tag{.name = "Petrol"}); }));
    f.field->requestFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.focus(), f.field->lineEdit());
    EXPECT_EQ(f.field->suggestions(), Names{"Petrol"});
}

TEST(TagEntryField, AHostsTextOpensNoListUntilTheUserTypes) {
    FieldInDialog f;
    ASSERT_EQ(f.focus(), f.field->lineEdit());
    f.field->setText("gro");
    EXPECT_TRUE(f.field->suggestions().empty());
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(f.defaultPresses, 1);
    QTest::keyClicks(f.field->lineEdit(), "c");
    EXPECT_EQ(f.field->suggestions(), (Names{"Groceries", "Big Grocer"}));
}

// The list is seen whole, not only "visible": after each typed key, as it narrows, and after
// an arrow moves its highlight.
TEST(TagEntryField, TheListShowsEveryRowAfterEachKeyAndAfterAnArrow) {
    FieldInDialog f;
    const std::pair<const char*, Names> steps[] = {
        {"g", Names{"Groceries", "Big Grocer"}},
        {"r", Names{"Groceries", "Big Grocer"}},
        {"o", Names{"Groceries", "Big Grocer"}},
        {"c", Names{"Groceries", "Big Grocer"}},
    };
    for (const auto& [key, names] : steps) {
        SCOPED_TRACE(key);
        QTest::keyClicks(f.field->lineEdit(), key);
        EXPECT_EQ(f.field->suggestions(), names);
        testing::expectListShown(*f.field);
    }
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(f.field->state().highlighted, 1u);
    testing::expectListShown(*f.field);
    QTest::keyClick(f.field->lineEdit(), Qt::Key_Up);
    testing::expectListShown(*f.field);
}

}  // namespace
}  // namespace wexlet
