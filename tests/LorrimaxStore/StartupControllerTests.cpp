// The start-up controller: the library folder it chooses, the background read, the Store it
// builds, the checks of the remembered recovered library and the diagnostics text.
#include <sys/utsname.h>

#include "LorrimaxStore/StartupController.hpp"
#include "OperationsTestSupport.hpp"
#include "StoreTestSupport.hpp"
#include "WexletCompanion/Calendar.hpp"

using namespace wexlet;
using namespace wexlet::testing;

namespace {

// Runs `StartupController` against a temporary data home, from choosing a library folder to a
// finished Store or a failure text. The tests set the remembered path before they build a
// controller, which can name its root before `open()` is called. `open()` hands the reading to an
// executor, and the completion then leaves either `store()` or `failure()` set and `opening()`
// false. Most tests use an executor that finishes within the call, while those about the steps in
// between hold the work and release it by hand. Preferences and panels are shared with the
// controller, so a test can script answers and look at what was asked.
class Startup : public ::testing::Test {
protected:
    // `dataHome` is built from `home`, so the folder has to be declared first. Members are
    // destroyed in reverse order, which also means the folder outlives `dataHome`.
    TemporaryFolder home;
    DataHome dataHome{home.path()};
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<ScriptedPanels> panels = std::make_shared<ScriptedPanels>();
    std::shared_ptr<HeldExecutor> held = std::make_shared<HeldExecutor>();

    std::filesystem::path library() const { return home / "Lorrimax"; }

    // With `immediate` the tests can examine the store or the failure right after `open()`.
    // Otherwise the shared `held` executor keeps the work until the test calls `work()`,
    // `finish()` or `finishAll()`.
    std::unique_ptr<StartupController> controller(bool demo = false, bool immediate = true) {
        std::shared_ptr<Executor> executor = immediate ? std::shared_ptr<Executor>(std::make_shared<ImmediateExecutor>())
                                                       : std::shared_ptr<Executor>(held);
        return std::make_unique<StartupController>(demo, preferences, panels, executor);
    }

    // A library folder holding one transaction, written by a Store of its own.
    void makeLibrary(const std::filesystem::path& folder) {
        // The Store is local, so it is closed again by the time the helper returns and the
        // controller under test is the only one with the library open.
        Store store(false, folder, std::nullopt, preferences);
        ASSERT_TRUE(store.perform("Add", [](AppData& d) {
            d.transactions.push_back(transaction("COLES 0421", -5620, Calendar::date(2024, 8, 15)));
        }));
    }

    // Gives a different name on each call, so a test that needs several recovered folders, or one
    // that certainly does not exist, can simply call it again.
    std::string recoveredName() const { return "Lorrimax-Recovered-" + UUID::random().text(); }
};

TEST_F(Startup, AMissingLibraryFolderBecomesANewLibrary) {
    auto startup = controller();
    // The root is known and nothing is running before `open()`, so choosing the folder does not
    // depend on reading it.
    EXPECT_EQ(startup->root(), library());
    EXPECT_FALSE(startup->opening());
    startup->open();
    ASSERT_NE(startup->store(), nullptr) << startup->failure().value_or("");
    EXPECT_FALSE(startup->failure());
    EXPECT_FALSE(startup->opening());
    EXPECT_EQ(startup->store()->root(), library());
    EXPECT_TRUE(std::filesystem::exists(library() / "Lorrimax.store"));
    // The three tags are the content a new library starts with. Their presence shows that the
    // Store was set up as new and not just left blank.
    EXPECT_EQ(startup->store()->data().tags.size(), 3u);
}

TEST_F(Startup, AnEmptyFolderIsOpenedWithNothingDecoded) {
    std::filesystem::create_directories(library());
    auto startup = controller(false, false);
    startup->open();
    EXPECT_TRUE(startup->opening());
    // One piece of work is waiting and `opening()` is already true, so the state changes when the
    // work is handed over and not when it starts.
    EXPECT_EQ(held->pending(), 1u);
    held->work();
    // The background read creates nothing.
    EXPECT_FALSE(std::filesystem::exists(library() / "Lorrimax.store"));
    // The completion builds the Store, and only then does the library come into being. The
    // background step merely reports that there was nothing to decode.
    held->finish();
    ASSERT_NE(startup->store(), nullptr);
    EXPECT_FALSE(startup->opening());
    EXPECT_EQ(startup->store()->data().tags.size(), 3u);
}

TEST_F(Startup, AHealthyLibraryIsDecodedInTheBackgroundAndOpened) {
    makeLibrary(library());
    auto startup = controller(false, false);
    std::vector<StartupProperty> heard;
    // Subscribed before `open()`, since the first notice is sent during that call and would
    // otherwise be missed.
    startup->subscribe([&](StartupProperty property) { heard.push_back(property); });
    startup->open();
    // A second open while the first runs starts nothing.
    startup->open();
    // Still one piece of work after two calls. A second read would end in a second completion and
    // replace the Store that the first one built.
    EXPECT_EQ(held->pending(), 1u);
    EXPECT_EQ(startup->store(), nullptr);
    held->finishAll();
    ASSERT_NE(startup->store(), nullptr);
    ASSERT_EQ(startup->store()->data().transactions.size(), 1u);
    EXPECT_EQ(startup->store()->data().transactions[0].source.description, "COLES 0421");
    // `opening` is announced first and last, so other notices fall between the start and the end
    // of the process. A listener can treat the last one as the signal that the outcome is settled.
    EXPECT_EQ(heard.front(), StartupProperty::opening);
    EXPECT_EQ(heard.back(), StartupProperty::opening);
    EXPECT_FALSE(startup->opening());
    // The Store works with the controller's panels and executor.
    EXPECT_EQ(&startup->store()->panels(), panels.get());
    EXPECT_EQ(&startup->store()->executor(), held.get());
}

TEST_F(Startup, ADamagedLibraryFailsAndIsLeftAsItWas) {
    writeFile(library() / "Lorrimax.store", "This is a text file, not a library database.");
    auto startup = controller();
    startup->open();
    EXPECT_EQ(startup->store(), nullptr);
    ASSERT_TRUE(startup->failure());
    // `rfind` with position 0 matches only at the very beginning, so this tests a prefix. The rest
    // of the message is left open.
    EXPECT_EQ(startup->failure()->rfind("The library database could not be", 0), 0u) << *startup->failure();
    EXPECT_FALSE(startup->opening());
    EXPECT_EQ(readFile(library() / "Lorrimax.store"), "This is a text file, not a library database.");
    // The database must still be the only entry in the folder, so the failed attempt has left
    // neither a companion file nor a replacement beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(library()), {}), 1);

    // Trying again starts from a clean state and fails the same way.
    startup->open();
    EXPECT_TRUE(startup->failure());
}

TEST_F(Startup, ALibraryOfALaterVersionFails) {
    makeLibrary(library());
    {
        // The inner block closes this database before the controller opens the same file. Just the
        // version in the existing metadata is changed, so the rest remains readable and the
        // refusal can only come from the version.
        LibraryDatabase database(library() / "Lorrimax.store", LibraryDatabase::Mode::readWrite);
        auto metadata = Json::parse(*database.payload("metadata"));
        metadata["schemaVersion"] = 4;
        database.begin();
        database.write("metadata", "metadata", metadata.dump(), Date::now());
        database.commit();
    }
    auto startup = controller();
    startup->open();
    EXPECT_EQ(startup->failure(), "This database requires a newer wexlet version.");
    EXPECT_EQ(startup->store(), nullptr);
}

TEST_F(Startup, TheRememberedRecoveredLibraryIsOpenedWhenItIsOne) {
    const auto recovered = home / recoveredName();
    makeLibrary(recovered);
    preferences->setText("recoveredLibraryPath", recovered.string());
    auto startup = controller();
    EXPECT_EQ(startup->root(), recovered);
    startup->open();
    ASSERT_NE(startup->store(), nullptr) << startup->failure().value_or("");
    EXPECT_EQ(startup->store()->root(), recovered);
    EXPECT_EQ(startup->store()->data().transactions.size(), 1u);
    // Opening the recovered library must not create the default one on the side.
    EXPECT_FALSE(std::filesystem::exists(library()));
}

TEST_F(Startup, ARememberedLibraryThatIsMissingOrNotARecoveredLibraryFails) {
    // Each path breaks a different rule: a folder that does not exist, a proper name under the
    // wrong parent, a name without a UUID, an unrelated folder, a path that is not absolute, and a
    // file where a folder is expected.
    const std::string missing = (home / recoveredName()).string();
    const std::string elsewhere = (home / "Other" / recoveredName()).string();
    const std::string notAUUID = (home / "Lorrimax-Recovered-1234").string();
    const std::string plainFolder = (home / "Documents").string();
    const std::string aFile = (home / recoveredName()).string();
    const std::string relative = recoveredName();
    writeFile(aFile, "not a folder");
    // These two folders are created so that they are refused for their place or name and not
    // because they are absent.
    std::filesystem::create_directories(elsewhere);
    std::filesystem::create_directories(plainFolder);
    struct Case {
        std::string remembered;
        std::string failure;
        std::filesystem::path root;
    };
    const std::string wayOut =
        " Restore a backup, or choose “Open the default library” to open the default library instead.";
    const auto notRecovered = [&](const std::string& folder) {
        return "The remembered library folder “" + folder + "” is not a recovered wexlet library folder." + wayOut;
    };
    // The `root` column shows how far each path gets. A proper name in the proper place is adopted
    // as the root even if the folder is missing or is a file, and fails on opening. The others are
    // rejected earlier and leave the default folder as root, but opening still fails and does not
    // quietly use it. `notAUUID` does not exist either, yet it gets the message about the name, so
    // the name is judged before existence.
    const Case cases[] = {
        {missing, "The recovered library folder “" + missing + "” cannot be found." + wayOut, missing},
        {elsewhere, notRecovered(elsewhere), library()},
        {notAUUID, notRecovered(notAUUID), library()},
        {plainFolder, notRecovered(plainFolder), library()},
        {relative, notRecovered(relative), library()},
        {aFile, notRecovered(aFile), aFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remembered);
        preferences->setText("recoveredLibraryPath", c.remembered);
        auto startup = controller();
        EXPECT_EQ(startup->root(), c.root);
        startup->open();
        EXPECT_EQ(startup->store(), nullptr);
        EXPECT_EQ(startup->failure(), c.failure);
        EXPECT_FALSE(startup->opening());
    }
    // Nothing was created: neither the missing folder nor the default library.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(std::filesystem::exists(library()));
    EXPECT_TRUE(std::filesystem::is_empty(plainFolder));
}

TEST_F(Startup, ADeadRememberedLibraryGivesWayToTheDefaultLibraryOnceConfirmed) {
    // The default library holds one transaction, so the end of the test can tell the existing
    // library from a newly created one.
    makeLibrary(library());
    const std::string missing = (home / recoveredName()).string();
    preferences->setText("recoveredLibraryPath", missing);
    auto startup = controller();
    EXPECT_TRUE(startup->remembersLibrary());
    startup->open();
    ASSERT_TRUE(startup->failure());

    // Cancelled: nothing changes.
    panels->alertAnswers.push_back(1);
    EXPECT_FALSE(startup->openDefaultLibrary());
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].title, "Open the default library?");
    EXPECT_EQ(panels->alerts[0].informative, "wexlet will stop opening the library “" + missing +
                                                 "” and open the default library “" + library().string() +
                                                 "” from now on. No library folder is changed or deleted.");
    EXPECT_EQ(panels->alerts[0].buttons, (std::vector<std::string>{"Open Default Library", "Cancel"}));
    EXPECT_EQ(preferences->text("recoveredLibraryPath"), missing);
    EXPECT_EQ(startup->store(), nullptr);
    ASSERT_TRUE(startup->failure());

    // Confirmed: the preference is gone and the intact default library opens, now and later.
    panels->alertAnswers.push_back(0);
    EXPECT_TRUE(startup->openDefaultLibrary());
    EXPECT_EQ(preferences->text("recoveredLibraryPath"), std::nullopt);
    ASSERT_NE(startup->store(), nullptr) << startup->failure().value_or("");
    // The same controller changes its root and opens at once, without a further call to `open()`.
    // The old failure has to be cleared as well, or it would stand beside a working store.
    EXPECT_EQ(startup->store()->root(), library());
    EXPECT_EQ(startup->store()->data().transactions.size(), 1u);
    EXPECT_EQ(startup->failure(), std::nullopt);
    EXPECT_FALSE(startup->remembersLibrary());
    EXPECT_FALSE(std::filesystem::exists(missing));
    // Once a library is open there is nothing to switch from.
    EXPECT_FALSE(startup->openDefaultLibrary());
}

TEST_F(Startup, OnlyTheMainLibraryRemembersARecoveredOne) {
    // The remembered path has a valid form here, so the two refusals that follow are due to the
    // demo flag and to the test root, not to the path.
    preferences->setText("recoveredLibraryPath", (home / recoveredName()).string());
    EXPECT_FALSE(controller(true)->remembersLibrary());
    EXPECT_FALSE(StartupController(false, preferences, panels, nullptr, home / "Test").remembersLibrary());
    preferences->setText("recoveredLibraryPath", "");
    EXPECT_FALSE(controller()->remembersLibrary());
    // Without a remembered library nothing is asked.
    EXPECT_FALSE(controller()->openDefaultLibrary());
}

TEST_F(Startup, TheDemoLibraryIgnoresTheRememberedLibrary) {
    preferences->setText("recoveredLibraryPath", (home / recoveredName()).string());
    auto startup = controller(true);
    // The demo has a folder of its own beside the default library. The remembered folder does not
    // exist, so following it would have ended in a failure.
    EXPECT_EQ(startup->root(), home / "Lorrimax-Demo");
    startup->open();
    ASSERT_NE(startup->store(), nullptr) << startup->failure().value_or("");
    EXPECT_EQ(startup->store()->root(), home / "Lorrimax-Demo");
    // Unlike a new ordinary library, the demo comes with transactions already in it.
    EXPECT_FALSE(startup->store()->data().transactions.empty());
}

TEST_F(Startup, ATestRootIsTheOnlyFolderUsed) {
    preferences->setText("recoveredLibraryPath", "/nowhere");
    // No executor is passed, and the store is nevertheless there right after `open()`, so the
    // reading then takes place within the call.
    StartupController startup(false, preferences, panels, nullptr, home / "Test");
    EXPECT_EQ(startup.root(), home / "Test");
    startup.open();
    ASSERT_NE(startup.store(), nullptr);
    EXPECT_EQ(startup.store()->root(), home / "Test");
}

TEST_F(Startup, ACompletionAfterTheControllerIsGoneDoesNothing) {
    auto startup = controller(false, false);
    startup->open();
    // Destroyed while its work is still waiting. The executor lives on in the fixture and later
    // runs both the work and its completion, so neither may rely on the controller still existing.
    startup.reset();
    held->finishAll();  // must not touch the destroyed controller
    EXPECT_EQ(held->pending(), 0u);
}

TEST_F(Startup, TheDiagnosticsTextHasItsSixLines) {
    struct utsname name {};
    ASSERT_EQ(::uname(&name), 0);
    // System name and release joined by a colon, for example "Linux: 6.1.0". It is read from the
    // running machine, so the expected text fits wherever the test runs.
    const std::string system = std::string(name.sysname) + ": " + name.release;
    auto startup = controller();
    // The build's own version and contact, as the build configured them.
    const std::string build = WEXLET_EXPECTED_BUILD_VERSION;
    const std::string contact = WEXLET_EXPECTED_SUPPORT_CONTACT;
    // Only the beginning has to match, as a build may append something to the project's version.
    EXPECT_TRUE(build.starts_with(WEXLET_PROJECT_VERSION)) << build;
    const std::string contactLine =
        contact.empty() ? "Contact: no support contact was set for this build\n" : "Contact: " + contact + "\n";
    // Only the database line varies: false before any library exists, true once the damaged file
    // is in place. The text asks whether the file exists, not whether it can be read.
    auto expected = [&](bool exists) {
        return "wexlet startup failure\nBuild: " + build + "\n" + system + "\nDatabase exists: " +
               (exists ? "true" : "false") + "\nOriginal library retained. No financial records included.\n" + contactLine;
    };
    EXPECT_EQ(startup->diagnosticsText(), expected(false));

    // Written where the user chooses, replacing a file there; the failure stays as it was.
    writeFile(library() / "Lorrimax.store", "damaged");
    startup->open();
    const auto failure = startup->failure();
    ASSERT_TRUE(failure);
    const auto file = home / "Desktop" / "report.txt";
    // Longer than the new text on purpose. A write that did not shorten the file would leave the
    // end of the old text behind and fail the exact comparison.
    writeFile(file, "old text that is longer than the new one, much longer, really much longer than it");
    panels->saveAnswers.push_back(file);
    EXPECT_TRUE(startup->diagnostics());
    EXPECT_EQ(panels->saveNames, std::vector<std::string>{"wexlet-startup-diagnostics.txt"});
    EXPECT_EQ(readFile(file), expected(true));
    EXPECT_EQ(startup->failure(), failure);

    // A cancelled panel changes nothing; a failed write is the new failure.
    panels->saveAnswers.push_back(std::nullopt);
    EXPECT_FALSE(startup->diagnostics());
    EXPECT_EQ(startup->failure(), failure);
    // The parent folder does not exist and is not created for the user, so the write fails. This
    // replaces the earlier failure about the library, whereas cancelling the panel kept it.
    panels->saveAnswers.push_back(home / "No such folder" / "report.txt");
    EXPECT_FALSE(startup->diagnostics());
    ASSERT_TRUE(startup->failure());
    EXPECT_EQ(startup->failure()->rfind("Could not write the file “" + (home / "No such folder" / "report.txt").string(), 0),
              0u)
        << *startup->failure();
    EXPECT_TRUE(panels->allAnswered());
}

}  // namespace
