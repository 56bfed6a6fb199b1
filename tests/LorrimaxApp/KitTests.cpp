/*
 * Checks the shared interface parts and the static model functions behind the help, reset,
 * recovery and startup screens, mostly as tables of an input and its expected result. Two parts
 * hold state. BrandTheme has one colour scheme for the whole process, which its test sets and puts
 * back to light. GuideNavigation keeps the current request apart from the position of each page,
 * and StepGuide reads those positions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AppTestSupport.hpp"
#include "shell/Application.hpp"
#include "kit/BrandTheme.hpp"
#include "recovery/FactoryResetView.hpp"
#include "kit/GuideNavigation.hpp"
#include "settings/HelpViews.hpp"
#include "kit/Kit.hpp"
#include "recovery/RecoveryView.hpp"
#include "shell/StartupView.hpp"

namespace wexlet {
namespace {

TEST(Appearance, PreferenceTextChoosesTheScheme) {
    struct Case {
        const char* appearance;
        std::optional<ColorScheme> scheme;
    };
    // Matching is exact: "System" alone gives no scheme of its own, and an empty, unknown or
    // differently cased text means light.
    const Case cases[] = {
        {"System", std::nullopt},       {"Dark", ColorScheme::dark},   {"Light", ColorScheme::light},
        {"", ColorScheme::light},       {"dark", ColorScheme::light},  {"system", ColorScheme::light},
        {"Sepia", ColorScheme::light},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appearance);
        EXPECT_EQ(LorrimaxApp::colorScheme(c.appearance), c.scheme);
        // The second argument stands for the system's scheme. It is dark so that following the
        // system can be told from the light fallback: "System" gives dark, "system" gives light.
        EXPECT_EQ(Appearance::effectiveScheme(c.appearance, ColorScheme::dark), c.scheme.value_or(ColorScheme::dark));
    }
}

TEST(Appearance, KitColoursResolveAtPaintTime) {
    // The scheme is shared by the process, so the test sets its starting value instead of relying
    // on what ran before.
    BrandTheme::setScheme(ColorScheme::light);
    const QColor light = BrandTheme::background();
    BrandTheme::setScheme(ColorScheme::dark);
    // The colour taken earlier is a plain value and keeps its light shade, while a new call reads
    // the scheme as it is now. Code that stores the colour would therefore miss a change of
    // scheme.
    EXPECT_NE(BrandTheme::background(), light);
    EXPECT_EQ(BrandTheme::background(), BrandTheme::backgroundPair().dark);
    BrandTheme::setScheme(ColorScheme::light);
    EXPECT_EQ(BrandTheme::background(), light);
}

TEST(Kit, TagTintKnowsItsNamedColours) {
    for (const char* name : {"green", "orange", "purple", "teal", "pink", "indigo", "red"}) EXPECT_EQ(tagTintName(name), name);
    // Names are case-sensitive and anything unknown becomes "blue", so "Green" is drawn blue, not
    // green.
    for (const char* name : {"blue", "Green", "", "chartreuse"}) EXPECT_EQ(tagTintName(name), "blue");
    EXPECT_EQ(tagTint("Green"), tagTint("blue"));
    EXPECT_NE(tagTint("green"), tagTint("blue"));
}

TEST(Kit, BuiltInArtworkLoads) {
    EXPECT_TRUE(ProductAppIcon::imageAvailable());
    const testing::Scratch scratch;
    const auto preferences = scratch.preferences();
    // The pointer is const but the preferences behind it are not, so a mutable reference can be
    // taken from it. They have to outlive each SectionBrisko built on them.
    AppPreferences& shown = *preferences;
    for (const char* page : {"Dashboard", "Import", "Transactions", "Receipts", "Workspaces", "Tax & BAS", "Reports",
                             "Plan", "Settings"}) {
        SCOPED_TRACE(page);
        SectionBrisko brisko(page, shown);
        EXPECT_TRUE(brisko.drawing());
    }
    // A page without artwork can still be constructed; it just reports no drawing.
    SectionBrisko none("Tags", shown);
    EXPECT_FALSE(none.drawing());
}

TEST(GuideNavigation, EveryRequestIsNewAndRecordsThePosition) {
    GuideNavigation guide;
    int published = 0;
    // The counter is compared directly after each call, with no event loop in between, because a
    // signal within one thread runs its slot before go returns.
    QObject::connect(&guide, &GuideNavigation::requestChanged, [&] { ++published; });
    guide.go("Reports", 2);
    // Copied, because the next go replaces the request and a reference would then show the new id.
    const GuideRequest first = *guide.request();
    guide.go("Reports", 2);
    EXPECT_EQ(published, 2);
    // Page and step are the same, but the new id marks this as a fresh request, so asking twice
    // for one step works twice.
    EXPECT_NE(guide.request()->id, first.id);
    EXPECT_EQ(guide.request()->page, "Reports");
    EXPECT_EQ(guide.request()->step, 2);
    EXPECT_EQ(guide.positions().at("Reports"), 2);

    // Records a position without publishing a request, so a page can report where it is without
    // being sent there again.
    guide.setPosition("Settings", 3);
    EXPECT_EQ(published, 2);
    EXPECT_EQ(StepGuide::currentStep(guide.positions(), "Settings"), 3);
}

TEST(GuideNavigation, ARequestIsClearedOnlyByThePageThatActedOnIt) {
    GuideNavigation guide;
    int published = 0;
    QObject::connect(&guide, &GuideNavigation::requestChanged, [&] { ++published; });
    guide.go("Workspaces", 1);
    const UUID first = guide.request()->id;
    guide.go("Workspaces", 2);
    // A page that acted on the older request does not clear the newer one.
    EXPECT_FALSE(guide.consume(first));
    ASSERT_TRUE(guide.request().has_value());
    EXPECT_EQ(guide.request()->step, 2);
    EXPECT_EQ(published, 2);
    // Consuming the current request publishes as well, so listeners learn that it is gone.
    EXPECT_TRUE(guide.consume(guide.request()->id));
    EXPECT_FALSE(guide.request().has_value());
    EXPECT_EQ(published, 3);
    // Clearing nothing publishes nothing; the positions stay.
    guide.clearRequest();
    EXPECT_FALSE(guide.consume(first));
    EXPECT_EQ(published, 3);
    EXPECT_EQ(guide.positions().at("Workspaces"), 2);
    // The count goes from 3 to 5: one signal for the new request and one for clearing it.
    guide.go("Plan", 0);
    guide.clearRequest();
    EXPECT_FALSE(guide.request().has_value());
    EXPECT_EQ(published, 5);
}

TEST(StepGuide, CurrentStepIsClampedAndLabelled) {
    // The last step is 3, so 7 becomes 3 and -2 becomes 0. A page without an entry, such as
    // "Tags", starts at 0.
    const std::map<std::string, int> positions{{"Dashboard", 7}, {"Receipts", -2}, {"Plan", 2}};
    EXPECT_EQ(StepGuide::currentStep(positions, "Dashboard"), 3);
    EXPECT_EQ(StepGuide::currentStep(positions, "Receipts"), 0);
    EXPECT_EQ(StepGuide::currentStep(positions, "Plan"), 2);
    EXPECT_EQ(StepGuide::currentStep(positions, "Tags"), 0);
    // Steps count from 0 in the code and from 1 in the text that is read out.
    EXPECT_EQ(StepGuide::accessibleLabel(0, "Import statements"), "Step 1: Import statements");
    EXPECT_EQ(StepGuide::accessibleValue(true, true), "Verified complete. Current step");
    EXPECT_EQ(StepGuide::accessibleValue(false, true), "Current step");
    // The completed part brings its own trailing space, which stays even when no "Current step"
    // follows.
    EXPECT_EQ(StepGuide::accessibleValue(true, false), "Verified complete. ");
    EXPECT_EQ(StepGuide::accessibleValue(false, false), "");
    // A page without instructions of its own shares the default ones.
    EXPECT_EQ(StepGuide::instructions("Tags")[0], "Check your saved workspace, profile and financial year.");
    EXPECT_EQ(StepGuide::instructions("Plan")[0], "Choose 7, 30, 60 or 90 days and enter an opening balance.");
}

TEST(HelpModel, PublicAddressesMustBeHttpsWithAHost) {
    struct Case {
        Json value;
        std::optional<std::string> address;
    };
    // An accepted address comes back unchanged. The scheme has to be lower-case "https", three
    // slashes leave the host empty, and a number or null gives no address instead of an error.
    const Case cases[] = {
        {"https://example.org/support", "https://example.org/support"},
        {"http://example.org/support", std::nullopt},
        {"HTTPS://example.org/support", std::nullopt},
        {"https:///support", std::nullopt},
        {"not an address", std::nullopt},
        {42, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        const ApplicationInfo info(Json{{"WexletSupportURL", c.value}});
        EXPECT_EQ(HelpModel::releaseURL(info, "WexletSupportURL"), c.address);
        // This key is absent from each row's values, so the lookup has to give nothing even where
        // the support address is accepted.
        EXPECT_EQ(HelpModel::releaseURL(info, "WexletPrivacyURL"), std::nullopt);
    }
    EXPECT_EQ(HelpModel::content("Getting started"), HelpModel::Content::gettingStarted);
    EXPECT_EQ(HelpModel::content("Coverage"), HelpModel::Content::coverage);
    EXPECT_EQ(HelpModel::content("anything"), HelpModel::Content::localData);
}

TEST(ApplicationInfo, TheBundledValuesAreTheBuildsOwnIdentity) {
    const ApplicationInfo& info = ApplicationInfo::bundled();
    // The expected values are macros and not literals here, so a new version number needs no edit
    // in this test.
    EXPECT_EQ(info.buildVersion(), std::optional<std::string>(WEXLET_EXPECTED_BUILD_VERSION));
    EXPECT_EQ(info.supportEmail(), WEXLET_EXPECTED_SUPPORT_CONTACT);
}

TEST(ApplicationInfo, BuildIsDevelopmentWithoutAVersionText) {
    EXPECT_EQ(ApplicationInfo(Json::object()).build(), "development");
    // A version given as a number counts as missing: only text is used.
    EXPECT_EQ(ApplicationInfo(Json{{"BuildVersion", 214}}).build(), "development");
    EXPECT_EQ(ApplicationInfo(Json{{"BuildVersion", "214"}}).build(), "214");
}

TEST(FactoryResetModel, OnlyTheExactWordOnAnIdleStoreErases) {
    struct Case {
        const char* typed;
        bool busy;
        bool enabled;
    };
    // The typed text is neither trimmed nor changed in case, and the busy flag blocks even the
    // exact word.
    const Case cases[] = {
        {"RESET", false, true}, {"reset", false, false}, {" RESET", false, false}, {"RESET ", false, false},
        {"", false, false},     {"RESET", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(FactoryResetModel::canDelete(c.typed, c.busy), c.enabled);
    }
    // The failure detail has to end its own sentence, because the text that follows adds just a
    // space before "You can retry".
    EXPECT_EQ(FactoryResetModel::failureText("Could not remove “Receipts”."),
              "Reset did not fully finish: Could not remove “Receipts”. You can retry to finish clearing library files.");
}

TEST(RecoveryModel, LatestBackupPrefersTheOneThisStoreWrote) {
    const std::filesystem::path elsewhere = "/media/usb/wexlet-Backup-1";
    const std::filesystem::path local = "/data/Lorrimax/Backups/wexlet-Backup-2";
    // The first argument wins when both are given. The paths need not exist, since the choice
    // looks at the values alone.
    EXPECT_EQ(RecoveryModel::latestBackup(elsewhere, local), elsewhere);
    EXPECT_EQ(RecoveryModel::latestBackup(std::nullopt, local), local);
    EXPECT_EQ(RecoveryModel::latestBackup(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(RecoveryModel::latestBackupLine(local), "Latest backup: /data/Lorrimax/Backups/wexlet-Backup-2");
    EXPECT_EQ(RecoveryModel::defaultBackupFolder("/data/Lorrimax"), "/data/Lorrimax/Backups/");
}

TEST(StartupModel, StoreWinsThenAnyFailureText) {
    EXPECT_EQ(StartupModel::shown(true, std::string("old failure")), StartupModel::Shown::content);
    // Whether a failure text is present decides, not what it says: an empty one still leads to
    // recovery. An open store outranks even an old failure.
    EXPECT_EQ(StartupModel::shown(false, std::string("")), StartupModel::Shown::recovery);
    EXPECT_EQ(StartupModel::shown(false, std::string("disk full")), StartupModel::Shown::recovery);
    EXPECT_EQ(StartupModel::shown(false, std::nullopt), StartupModel::Shown::opening);
}

}  // namespace
}  // namespace wexlet
