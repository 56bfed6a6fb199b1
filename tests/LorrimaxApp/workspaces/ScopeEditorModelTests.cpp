// The plain part of the scope editor: financial years per country, the tax-year rule, the
// checks on a draft, the tag colours, the totals and the draft lifecycle.
#include <gtest/gtest.h>

#include "kit/Kit.hpp"
#include "workspaces/ScopeEditorModel.hpp"
#include "LorrimaxCore/model/Money.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {
namespace {

// Only the amount and the currency vary between rows, as those are what the totals text is checked
// on; the date and the tag are fixed filler.
Transaction row(std::int64_t cents, const std::string& currency) {
    Transaction t;
    t.source.amount = cents;
    t.source.date = Calendar::date(2024, 8, 1);
    t.currency = currency;
    t.tags = {"Tax"};
    return t;
}

// The integer year names the year in which a financial year starts, so 2024 is labelled 2024–25
// where the year straddles two calendar years (Australia from 1 July, the UK from 6 April) and
// plain 2024 where it matches one (the US).
TEST(ScopeEditorYears, LabelsPeriodsAndQuartersPerCountry) {
    struct Case {
        Country country;
        // Empty asks for the whole year. A quarter counts from the start of the country's own
        // year, so Australia's quarter 3 of 2024 is January to March 2025.
        std::optional<int> quarter;
        const char* label;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {Country::australia, std::nullopt, "2024–25", "2024-07-01", "2025-06-30"},
        {Country::australia, 1, "2024–25", "2024-07-01", "2024-09-30"},
        {Country::australia, 3, "2024–25", "2025-01-01", "2025-03-31"},
        {Country::australia, 4, "2024–25", "2025-04-01", "2025-06-30"},
        {Country::uk, std::nullopt, "2024–25", "2024-04-06", "2025-04-05"},
        {Country::uk, 1, "2024–25", "2024-04-06", "2024-07-05"},
        {Country::us, std::nullopt, "2024", "2024-01-01", "2024-12-31"},
        {Country::us, 4, "2024", "2024-10-01", "2024-12-31"},
        {Country::canada, 2, "2024", "2024-04-01", "2024-06-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        EXPECT_EQ(ScopeEditor::yearLabel(c.country, 2024), c.label);
        // Comparing the pair checks both ends at once. The second date is the last day of the
        // period, not the day after it.
        EXPECT_EQ(ScopeEditor::period(c.country, 2024, c.quarter), (std::pair<std::string, std::string>{c.from, c.to}));
    }
}

// The expected list starts two years before the earliest of the imported, current and chosen years
// and ends two years after the latest. With imports from 2022 and today in 2025 that gives 2022 -
// 2 = 2020 up to 2025 + 2 = 2027.
TEST(ScopeEditorYears, AvailableYearsSpanTheLibraryTodayAndTheChosenYear) {
    const Date today = Calendar::date(2025, 9, 1);  // financial year 2025 in Australia
    LibraryFacts none;
    LibraryFacts library;
    library.importedPeriod = DayRange{Calendar::date(2022, 8, 1), Calendar::date(2024, 3, 1)};  // 2022 and 2023
    // Reads both ends of the list, so it needs at least one year in it.
    const auto span = [](const std::vector<int>& years) { return std::pair{years.front(), years.back()}; };
    EXPECT_EQ(span(ScopeEditor::availableYears(Country::australia, 2025, today, none)), (std::pair{2023, 2027}));
    EXPECT_EQ(span(ScopeEditor::availableYears(Country::australia, 2025, today, library)), (std::pair{2020, 2027}));
    // The ends alone would not show a gap: 2020 to 2027 inclusive is eight entries.
    EXPECT_EQ(ScopeEditor::availableYears(Country::australia, 2025, today, library).size(), 8u);
    // 1 March 2024 lies in the calendar year 2024 of the United States.
    EXPECT_EQ(span(ScopeEditor::availableYears(Country::us, 2025, today, library)), (std::pair{2020, 2027}));
    // A chosen year older than today's pulls the start back to 2019 - 2 = 2017, while today's year
    // still sets the end.
    EXPECT_EQ(span(ScopeEditor::availableYears(Country::uk, 2019, today, none)), (std::pair{2017, 2027}));
}

// Picking the year that already holds From returns false and leaves both dates alone, so a
// narrower period survives. Otherwise both dates become the full year. 2023-10-01 lies in
// Australia's year 2023, so picking 2023 keeps it and picking 2024 replaces it; an empty or
// unreadable From counts as outside.
TEST(ScopeEditorYears, TheTaxYearRuleKeepsAFromInsideThePickedYear) {
    struct Case {
        const char* from;
        int year;
        bool changed;
        const char* newFrom;
        const char* newTo;
    };
    const Case cases[] = {
        {"2023-10-01", 2023, false, "2023-10-01", "2024-01-31"},
        {"2023-10-01", 2024, true, "2024-07-01", "2025-06-30"},
        {"", 2024, true, "2024-07-01", "2025-06-30"},
        {"2024-13-40", 2024, true, "2024-07-01", "2025-06-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " / " + std::to_string(c.year));
        WorkspaceDefinition draft;
        draft.from = c.from;
        // This To is not a year end, so the table shows whether it was kept or replaced along with
        // From.
        draft.to = "2024-01-31";
        EXPECT_EQ(ScopeEditor::applyYearPick(draft, Country::australia, c.year), c.changed);
        EXPECT_EQ(draft.from, c.newFrom);
        EXPECT_EQ(draft.to, c.newTo);
    }
    // Loading shows a year and changes nothing: an open From shows today's year.
    const Date today = Calendar::date(2025, 9, 1);
    EXPECT_EQ(ScopeEditor::loadedYear(Country::australia, "", today), 2025);
    EXPECT_EQ(ScopeEditor::loadedYear(Country::australia, "2023-10-01", today), 2023);
    // 5 April is the last day of the UK year that began in 2023; the same date belongs to 2024 in
    // the US.
    EXPECT_EQ(ScopeEditor::loadedYear(Country::uk, "2024-04-05", today), 2023);
    EXPECT_EQ(ScopeEditor::loadedYear(Country::us, "2024-04-05", today), 2024);
}

TEST(ScopeEditorTexts, ValidationLabelsTitlesAndChoices) {
    WorkspaceDefinition draft;
    // Sets both dates on the shared draft, so no date carries over from one check to the next. The
    // result is empty when there is nothing to report.
    const auto check = [&](const char* from, const char* to) {
        draft.from = from;
        draft.to = to;
        return ScopeEditor::validation(draft);
    };
    EXPECT_EQ(check("2024-13-40", ""), "Enter a valid date, such as 15/08/2024 or 2024-08-15.");
    EXPECT_EQ(check("2025-01-01", "2024-12-31"), "From date must precede To date.");
    // A period of one day is valid, and so is one open at both ends; an empty date means no limit
    // and is not an invalid date.
    EXPECT_FALSE(check("2024-12-31", "2024-12-31"));
    EXPECT_FALSE(check("", ""));

    draft.from = "2024-07-01";
    draft.to = "";
    draft.tags = {"Tax", "Fuel"};
    // An open To leaves nothing after the arrow, so the expected text ends in a space.
    EXPECT_EQ(ScopeEditor::periodLabel(draft), "Date range · 2024-07-01 → ");
    EXPECT_EQ(ScopeEditor::tagsLabel(draft), "Tags and accounts · 2 tags selected");
    EXPECT_EQ(ScopeEditor::emptyHint(draft), "No transactions match these tags and filters.");
    draft.tags.clear();
    EXPECT_EQ(ScopeEditor::tagsLabel(draft), "Tags and accounts · 0 tags selected");
    // With no tags selected the hint asks for tags, since changing filters could not bring up
    // rows.
    EXPECT_EQ(ScopeEditor::emptyHint(draft), "Select tags above to show transactions.");

    // Zero selected shows the title for all; a count is put straight before the suffix, which
    // therefore brings its own leading space.
    EXPECT_EQ(ScopeEditor::menuTitle(0, "All owners", " owners"), "All owners");
    EXPECT_EQ(ScopeEditor::menuTitle(1, "All owners", " owners"), "1 owners");
    const UUID a = UUID::random(), b = UUID::random();
    // No list yet is treated as an empty one. Switching an ID on first drops its earlier entries
    // and then appends it once, so a, b, a becomes b, a; switching it off drops both copies of a.
    EXPECT_EQ(ScopeEditor::toggleID(std::nullopt, a, true), std::vector<UUID>{a});
    EXPECT_EQ(ScopeEditor::toggleID(std::vector<UUID>{a, b, a}, a, true), (std::vector<UUID>{b, a}));
    EXPECT_EQ(ScopeEditor::toggleID(std::vector<UUID>{a, b, a}, a, false), std::vector<UUID>{b});

    // A stored kind wins over the name. Without one, the type is derived from the name: "My tax
    // return" gives Tax, in spite of the lower case, and "Holiday" falls back to General.
    WorkspaceDefinition kind;
    kind.name = "Holiday";
    EXPECT_EQ(ScopeEditor::preparationTypeShown(kind), "General");
    kind.name = "My tax return";
    EXPECT_EQ(ScopeEditor::preparationTypeShown(kind), "Tax");
    kind.kind = "Business";
    EXPECT_EQ(ScopeEditor::preparationTypeShown(kind), "Business");
    kind.kind = "Something else";
    EXPECT_EQ(ScopeEditor::preparationTypeShown(kind), "Something else");  // no entry shows it
}

// The expected indexes equal the sum of the name's UTF-8 bytes modulo 7. "Fuel" is 70 + 117 + 101
// + 108 = 396, which leaves 4; the six bytes of "日本" add up to 1104, which leaves 5.
TEST(ScopeEditorTexts, TagColoursReadNameBytesAsUnsignedAndPreferTheTagRecord) {
    struct Case {
        const char* name;
        std::size_t index;
        const char* colour;
    };
    const Case cases[] = {
        {"Fuel", 4, "teal"},
        {"Personal", 3, "purple"},
        {"", 0, "blue"},
        // Every byte of these names is 0x80 or above: read as signed they sum below zero.
        {"日本", 5, "pink"},
        {"é", 0, "blue"},
    };
    // With no tag records the colour has to come from the palette.
    RecordList<Tag> none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScopeEditor::paletteIndex(c.name), c.index);
        EXPECT_EQ(ScopeEditor::tagColor(c.name, none), tagTint(c.colour));
    }
    RecordList<Tag> tags;
    Tag fuel;
    fuel.name = "Fuel";
    fuel.color = "red";
    tags.push_back(fuel);
    EXPECT_EQ(ScopeEditor::tagColor("Fuel", tags), tagTint("red"));
    // Without a record of that exact name the palette decides: 102 + 117 + 101 + 108 = 428 leaves
    // 1, which is green rather than the record's red.
    EXPECT_EQ(ScopeEditor::tagColor("fuel", tags), tagTint("green"));  // exact names only
}

// An empty list totals zero in the fallback currency passed last. Rows that share a currency are
// totalled in it, here USD despite the AUD fallback, and rows in different currencies get no sum.
TEST(ScopeEditorTexts, TotalsPerCurrencyAndSaveState) {
    RecordList<Transaction> rows;
    EXPECT_EQ(ScopeEditor::totalsText(rows, std::nullopt, "AUD"), "0 transactions · " + Money::currency(0, "AUD"));
    rows.push_back(row(-1250, "USD"));
    rows.push_back(row(-250, "USD"));
    EXPECT_EQ(ScopeEditor::totalsText(rows, std::nullopt, "AUD"), "2 transactions · " + Money::currency(-1500, "USD"));
    rows.push_back(row(100, "AUD"));
    EXPECT_EQ(ScopeEditor::totalsText(rows, std::nullopt, "AUD"), "3 transactions · Multiple currencies");
    RecordList<Transaction> huge;
    // One cent more than the largest 64-bit amount cannot be represented, so the text has to say
    // so instead of showing a wrapped sum.
    huge.push_back(row(INT64_MAX, "AUD"));
    huge.push_back(row(1, "AUD"));
    EXPECT_EQ(ScopeEditor::totalsText(huge, "AUD", "AUD"), "2 transactions · These amounts are too large to total exactly.");

    WorkspaceDefinition draft;
    draft.name = "Tax";
    EXPECT_EQ(ScopeEditor::saveState(draft, draft), "Scope saved");
    // No stored copy counts as unsaved, just like a stored copy that differs from the draft.
    EXPECT_EQ(ScopeEditor::saveState(std::nullopt, draft), "Saving valid changes…");
    WorkspaceDefinition renamed = draft;
    renamed.name = "Taxes";
    EXPECT_EQ(ScopeEditor::saveState(draft, renamed), "Saving valid changes…");
}

// The merge goes field by field: where the draft differs from the base the user's value stays, and
// where it does not the stored value is taken. Name and tags therefore come from the draft, period
// and pin from the stored copy.
TEST(ScopeDraftLifecycle, RebaseKeepsTheUsersFieldsAndTakesTheRest) {
    WorkspaceDefinition base;
    base.name = "Tax";
    base.tags = {"Tax"};
    base.from = "2024-07-01";
    base.to = "2025-06-30";
    WorkspaceDefinition stored = base;  // the bar changed the period, another screen pinned it
    stored.from = "2023-07-01";
    stored.to = "2024-06-30";
    stored.pinned = true;
    WorkspaceDefinition draft = base;  // the user renamed it and added a tag
    draft.name = "Tax 2024";
    draft.tags = {"Tax", "Fuel"};
    const WorkspaceDefinition merged = ScopeDraft::rebased(base, stored, draft);
    EXPECT_EQ(merged.name, "Tax 2024");
    EXPECT_EQ(merged.tags, (std::vector<std::string>{"Tax", "Fuel"}));
    EXPECT_EQ(merged.from, "2023-07-01");
    EXPECT_EQ(merged.to, "2024-06-30");
    EXPECT_EQ(merged.pinned, true);

    ScopeDraft lifecycle(base);
    EXPECT_FALSE(lifecycle.edited());
    lifecycle.edit().name = "Tax 2024";
    EXPECT_TRUE(lifecycle.edited());
    lifecycle.rebase(stored);
    EXPECT_EQ(lifecycle.draft().from, "2023-07-01");
    // The stored copy becomes the new base, so what still counts as edited is the user's own
    // rename and not the period that came in with the rebase.
    EXPECT_EQ(lifecycle.base(), stored);
    EXPECT_TRUE(lifecycle.edited());
    lifecycle.load(std::nullopt);  // no active workspace keeps the draft
    EXPECT_EQ(lifecycle.draft().name, "Tax 2024");
    // Loading a workspace, unlike rebasing onto it, discards the user's edits and makes draft and
    // base equal.
    lifecycle.load(stored);
    EXPECT_FALSE(lifecycle.edited());
}

// Both writers skip an unchanged draft, an empty name and an invalid period. They part on a name
// made of blanks, which the flush writes and the autosave holds back, and on a draft with no
// stored copy.
TEST(ScopeDraftLifecycle, WhichDraftsTheFlushAndTheAutosaveWrite) {
    WorkspaceDefinition stored;
    stored.name = "Tax";
    stored.from = "2024-07-01";
    stored.to = "2025-06-30";
    struct Case {
        const char* what;
        // Applied to a new copy of the stored workspace, so each case differs from it by this one
        // change.
        std::function<void(WorkspaceDefinition&)> edit;
        bool flush;
        bool autosave;
    };
    const std::vector<Case> cases{
        {"unchanged", [](WorkspaceDefinition&) {}, false, false},
        {"renamed", [](WorkspaceDefinition& d) { d.name = "Taxes"; }, true, true},
        {"blank name", [](WorkspaceDefinition& d) { d.name = ""; }, false, false},
        {"spaces and tabs", [](WorkspaceDefinition& d) { d.name = " \t "; }, true, false},
        {"reversed period", [](WorkspaceDefinition& d) { d.from = "2025-07-01"; }, false, false},
        {"no day", [](WorkspaceDefinition& d) { d.to = "2025-02-30"; }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorkspaceDefinition draft = stored;
        c.edit(draft);
        EXPECT_EQ(ScopeDraft::flushWanted(stored, draft), c.flush);
        EXPECT_EQ(ScopeDraft::autosaveWanted(stored, draft), c.autosave);
    }
    // A draft that was never stored: only the autosave adds it.
    WorkspaceDefinition fresh = stored;
    // The new ID makes it a different workspace, and passing no stored copy below is what marks it
    // as never saved; its other fields are valid, so nothing else can hold it back.
    fresh.id = UUID::random();
    EXPECT_FALSE(ScopeDraft::flushWanted(std::nullopt, fresh));
    EXPECT_TRUE(ScopeDraft::autosaveWanted(std::nullopt, fresh));
}

}  // namespace
}  // namespace wexlet
