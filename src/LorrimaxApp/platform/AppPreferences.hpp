#pragma once
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "LorrimaxStore/Preferences.hpp"

namespace wexlet {

// A preference with its default, read through any Preferences.
struct FlagPreference {
    const char* key;
    bool fallback;
    bool read(const Preferences& preferences) const { return preferences.flag(key).value_or(fallback); }
};
struct TextPreference {
    const char* key;
    const char* fallback;
    std::string read(const Preferences& preferences) const { return preferences.text(key).value_or(fallback); }
};
struct IntegerPreference {
    const char* key;
    std::int64_t fallback;
    std::int64_t read(const Preferences& preferences) const { return preferences.integer(key).value_or(fallback); }
};

// Every preference of the application, with its default.
namespace PreferenceKeys {
inline constexpr TextPreference appearance{"appearance", "Light"};
inline constexpr const char* recoveredLibraryPath = "recoveredLibraryPath";
// Followed by the standardized path of a library folder.
inline constexpr const char* setupPresentedBuild = "setupPresentedBuild:";
inline constexpr FlagPreference showSetupAfterUpdates{"showSetupAfterUpdates", false};
inline constexpr FlagPreference showBriskoCharacters{"showBriskoCharacters", true};
inline constexpr FlagPreference showNumberedSteps{"showNumberedSteps", true};
inline constexpr FlagPreference hideTaggedTransactions{"hideTaggedTransactions", true};
inline constexpr FlagPreference suggestMerchantBatch{"suggestMerchantBatch", true};
inline constexpr FlagPreference transactionsDatesExpanded{"transactionsDatesExpanded", false};
inline constexpr FlagPreference showMerchantGroups{"showMerchantGroups", true};
inline constexpr FlagPreference expandMerchantGroups{"expandMerchantGroups", false};
inline constexpr IntegerPreference merchantGroupsLastImportCount{"merchantGroupsLastImportCount", 0};
inline constexpr IntegerPreference merchantPrefixLength{"merchantPrefixLength", 7};
inline constexpr FlagPreference workspacePeriodExpanded{"workspacePeriodExpanded", true};
inline constexpr const char* workspaceIncludedTags = "workspaceIncludedTags";
}  // namespace PreferenceKeys

// The application's preferences in a QSettings file, shared by every window and Store of the
// process. Each change is written through at once and announced with changed(key); clearing
// everything announces an empty key.
//
// The settings file keeps no types, so a flag reads back from "true"/"false" and an integer
// from its decimal text; anything else under the key reads as absent.
class AppPreferences final : public QObject, public Preferences {
    Q_OBJECT
public:
    // The user's settings file of the application.
    AppPreferences();
    // A settings file of its own (tests, a second profile).
    explicit AppPreferences(const QString& file);
    ~AppPreferences() override;

    std::optional<std::string> text(const std::string& key) const override;
    std::optional<bool> flag(const std::string& key) const override;
    std::optional<std::int64_t> integer(const std::string& key) const override;

    void setText(const std::string& key, const std::string& value) override;
    void setFlag(const std::string& key, bool value) override;
    void setInteger(const std::string& key, std::int64_t value) override;

    void remove(const std::string& key) override;
    void removeAll() override;

    QString fileName() const { return settings_->fileName(); }

signals:
    void changed(const QString& key);

private:
    void store(const std::string& key, const QVariant& value);
    std::unique_ptr<QSettings> settings_;
};

}  // namespace wexlet
