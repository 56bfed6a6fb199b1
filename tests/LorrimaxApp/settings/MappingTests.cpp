// The category mapping editor over a real Store.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.hpp"
#include "settings/CategoryHierarchyView.hpp"
#include "shell/ScreenFactory.hpp"
#include "transactions/TagEntryField.hpp"
#include "tax/TaxHub.hpp"
#include "LorrimaxCore/model/Jurisdiction.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

using testing::ScratchLibrary;

// Checks the category mapping editor, first through MappingModel's starting values and its reading
// of the allocation text, then through CategoryHierarchyView over a store. The view holds one
// mapping at a time: saving writes it under its id, so a second save replaces the record, "Edit"
// loads a listed one, and "New mapping" starts another id. The list shows the profile country's
// mappings, whatever country the form has picked. The built-in mappings arrive when the setup is
// saved, so the tests save it before they count.
TEST(MappingModel, TheStartingYearIsTheProfileCountrysYearContainingToday) {
    struct Case {
        Country country;
        Date today;
        std::int64_t year;
    };
    // A tax year carries the number of the calendar year it starts in. 5 April 2025 is the last
    // day of the UK year 2024, and 30 June and 1 July 2025 lie on either side of the Australian
    // change; the US year starts on 1 January.
    const Case cases[] = {
        {Country::uk, Calendar::date(2025, 5, 1), 2025},
        {Country::uk, Calendar::date(2025, 4, 5), 2024},
        {Country::australia, Calendar::date(2025, 6, 30), 2024},
        {Country::australia, Calendar::date(2025, 7, 1), 2025},
        {Country::us, Calendar::date(2025, 1, 1), 2025},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year));
        const CategoryMapping mapping = MappingModel::fresh(c.country, c.today);
        EXPECT_EQ(mapping.year, c.year);
        EXPECT_EQ(mapping.country, c.country);
        EXPECT_EQ(mapping.parent, "Potential work-related expenses");
        EXPECT_EQ(mapping.source, "User mapping");
        EXPECT_EQ(mapping.defaultWorkPercent, std::nullopt);
    }
    // The same arguments give different ids, so two new mappings cannot overwrite each other when
    // saved.
    EXPECT_NE(MappingModel::fresh(Country::uk, Calendar::date(2025, 5, 1)).id,
              MappingModel::fresh(Country::uk, Calendar::date(2025, 5, 1)).id);
}

TEST(MappingModel, AllocationIsASignedWholeNumberFromZeroToAHundred) {
    struct Case {
        const char* text;
        bool valid;
        std::optional<std::int64_t> value;
    };
    // Empty text is valid and means no default, which is not the same as 0. A plus sign is
    // accepted, while blanks, decimals and a percent sign are refused. The last number does not
    // fit 64 bits and must be refused, not wrapped into the range.
    const Case cases[] = {
        {"", true, std::nullopt}, {"0", true, 0},      {"100", true, 100},   {"+50", true, 50},
        {"101", false, {}},       {"-1", false, {}},   {"50.5", false, {}},  {"50%", false, {}},
        {"abc", false, {}},       {" 50", false, {}},  {"+", false, {}},     {"99999999999999999999", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = MappingModel::percent(c.text);
        EXPECT_EQ(read.valid, c.valid);
        if (c.valid) {
            EXPECT_EQ(read.value, c.value);
        }
    }
    // Only the tax category is set, so the first half of the text comes from the parent that a
    // default mapping already has.
    CategoryMapping mapping;
    mapping.taxCategory = "Work expenses";
    EXPECT_EQ(MappingModel::groupText(mapping), "Potential work-related expenses / Work expenses");
}

// Replaces a field's text by key events, so the field reports an edit as it does for a user;
// setText would not send textEdited.
void type(QLineEdit* field, const QString& text) {
    field->clear();
    QTest::keyClicks(field, text);
}

TEST(CategoryHierarchyView, TwoSavesMakeOneRecordAndEditReplacesInPlace) {
    ScratchLibrary library;
    Store& store = *library.store;
    ASSERT_TRUE(store.saveSetup(store.setup()));  // the built-in mappings of the year
    // The tests count from here, so they do not depend on how many mappings are built in.
    const std::size_t builtIn = store.data().workflowOrDefault().mappings.size();
    std::unique_ptr<QWidget> made(ScreenFactory(library.host.environment).categoryMappings());
    auto* view = qobject_cast<CategoryHierarchyView*>(made.get());
    ASSERT_NE(view, nullptr);
    view->show();
    EXPECT_EQ(view->listModel()->rowCount(), int(builtIn));
    EXPECT_FALSE(view->saveButton()->isEnabled());
    // The tag field is the application's tag entry field, with the library's completions.
    ASSERT_NE(view->tagEntry(), nullptr);
    EXPECT_EQ(view->tagEntry()->lineEdit(), view->tagField());

    // A single blank is enough as a tag, and it is stored as typed, without trimming. Saving also
    // needs the functional and tax categories, but not an allocation.
    type(view->tagField(), " ");
    type(view->functionalField(), "Home office");
    EXPECT_FALSE(view->saveButton()->isEnabled());
    type(view->taxCategoryField(), "Work expenses");
    EXPECT_TRUE(view->saveButton()->isEnabled());
    type(view->percentField(), "+50");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    // The form still holds the mapping just saved, so this save changes that record and adds no
    // second one.
    type(view->functionalField(), "Home office (shared)");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.notice(), "Save category mapping");
    const auto& mappings = store.data().workflowOrDefault().mappings;
    ASSERT_EQ(mappings.size(), builtIn + 1);
    EXPECT_EQ(mappings.back().tag, " ");
    EXPECT_EQ(mappings.back().functional, "Home office (shared)");
    EXPECT_EQ(mappings.back().defaultWorkPercent, 50);
    ASSERT_EQ(view->listModel()->rowCount(), int(builtIn + 1));
    // New mappings go to the end, so the zero-based row of the added one equals the number of
    // built-in ones.
    const int last = int(builtIn);
    EXPECT_EQ(view->listModel()->index(last, MappingListModel::group).data().toString(),
              "Potential work-related expenses / Work expenses");

    // A refused allocation stores nothing and keeps what was typed.
    type(view->percentField(), "50%");
    // A valid change made together with the bad allocation shows that the refusal covers the whole
    // mapping: the stored source must stay as it was.
    type(view->sourceField(), "Accountant 2026");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.error(), "Allocation must be 0–100.");
    EXPECT_EQ(mappings.back().source, "User mapping");
    EXPECT_EQ(view->percentField()->text(), "50%");
    store.setError(std::nullopt);

    // "Edit" on the first row loads it with its percentage; saving keeps its position.
    const CategoryMapping first = mappings[0];
    // The percentage is changed in the store, not in the form, so "40" can appear in the field
    // only if "Edit" loads the current record.
    ASSERT_TRUE(store.changeWorkflow("Give a default", [](WorkflowData& w) { w.mappings.edit(0).defaultWorkPercent = 40; }));
    QTableView* list = view->list();
    const QModelIndex edit = view->listModel()->index(0, MappingListModel::edit);
    // A table view takes its mouse events on the viewport, and visualRect is in viewport
    // coordinates, so the click goes there.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(edit).center());
    EXPECT_EQ(view->mapping().id, first.id);
    EXPECT_EQ(view->percentField()->text(), "40");
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.data().workflowOrDefault().mappings.size(), builtIn + 1);
    EXPECT_EQ(store.data().workflowOrDefault().mappings[0].id, first.id);
    EXPECT_EQ(store.data().workflowOrDefault().mappings[0].defaultWorkPercent, 40);

    // "New mapping" starts another one with an empty allocation.
    QTest::mouseClick(view->newButton(), Qt::LeftButton);
    EXPECT_NE(view->mapping().id, first.id);
    EXPECT_EQ(view->percentField()->text(), "");
    EXPECT_EQ(view->tagField()->text(), "");
}

TEST(CategoryHierarchyView, OnlyTheProfileCountrysMappingsAreListedAndTheCountryResetsOnShowing) {
    ScratchLibrary library;
    Store& store = *library.store;
    UserSetup setup = store.setup();
    setup.country = Country::uk;
    setup.currency = "GBP";
    ASSERT_TRUE(store.saveSetup(setup));
    const std::size_t builtIn = store.data().workflowOrDefault().mappings.size();
    CategoryHierarchyView view(library.host.environment);
    view.show();
    EXPECT_EQ(view.mapping().country, Country::uk);
    // Worked out from today's date in the same way as the view should do it, so the test keeps
    // passing as the years go by.
    EXPECT_EQ(view.mapping().year, LocalJurisdiction(Country::uk).year(ContentModel::localToday()));
    EXPECT_EQ(view.listModel()->rowCount(), int(builtIn));

    view.countryPicker()->setCurrentIndex(1);
    emit view.countryPicker()->activated(1);  // Canada
    type(view.tagField(), "Parking");
    type(view.functionalField(), "Travel");
    type(view.taxCategoryField(), "Travel expenses");
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_EQ(store.data().workflowOrDefault().mappings.back().country, Country::canada);
    // The Canadian mapping is stored but not listed, because the profile is still set to the UK.
    // Saving does not change the profile's country.
    EXPECT_EQ(view.listModel()->rowCount(), int(builtIn));

    // Showing the view again puts the form back to the profile's country, dropping the Canada
    // picked above.
    view.hide();
    view.show();
    EXPECT_EQ(view.mapping().country, Country::uk);
    EXPECT_EQ(view.countryPicker()->currentText(), "United Kingdom");
}

TEST(CategoryHierarchyView, TheTaxHubsGuideTabOutsideAustraliaIsTheEditor) {
    ScratchLibrary library;
    Store& store = *library.store;
    UserSetup setup = store.setup();
    setup.country = Country::canada;
    ASSERT_TRUE(store.saveSetup(setup));
    TaxHub hub(library.host.environment, false);
    // The section is selected first and the editor is then looked for among all descendants, so
    // its depth inside the hub does not matter.
    hub.selectSection("Guide");
    EXPECT_NE(hub.findChild<CategoryHierarchyView*>(), nullptr);
}

}  // namespace
}  // namespace wexlet
