/*
 * Keeps preferences as text entries in an INI file. The three setters turn their value into a
 * string and pass it to store(), which skips an unchanged value and otherwise writes, syncs and
 * then emits changed(). The getters check the type of what they find and return nothing where it
 * does not fit, so that a caller's default applies. Readers and writers both build the entry name
 * with settingsKey(), and must keep doing so to find the same entry.
 */
#include "platform/AppPreferences.hpp"

#include <QCoreApplication>

namespace wexlet {

namespace {

// QSettings reads "/" and "\" in a key as group separators; library paths are part of some
// keys, so those characters are escaped and every key stays one flat entry.
QString settingsKey(const std::string& key) {
    // "%" is escaped too, so two different keys cannot share an entry: "a/b" becomes "a%2Fb",
    // while a key that is literally "a%2Fb" becomes "a%252Fb".
    QString escaped;
    for (const QChar c : QString::fromStdString(key)) {
        if (c == u'%')
            escaped += u"%25";
        else if (c == u'/')
            escaped += u"%2F";
        else if (c == u'\\')
            escaped += u"%5C";
        else
            escaped += c;
    }
    return escaped;
}

}  // namespace

AppPreferences::AppPreferences()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "wexlet", "wexlet")) {}

AppPreferences::AppPreferences(const QString& file) : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

AppPreferences::~AppPreferences() = default;

std::optional<std::string> AppPreferences::text(const std::string& key) const {
    const QVariant value = settings_->value(settingsKey(key));
    // An entry edited by hand with unquoted commas is read by QSettings as a string list, so it
    // counts as absent here.
    if (!value.isValid() || value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

std::optional<bool> AppPreferences::flag(const std::string& key) const {
    const QVariant value = settings_->value(settingsKey(key));
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // A missing key gives an invalid QVariant, which is neither type and ends here.
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    const QString text = value.toString();
    if (text == u"true") return true;
    if (text == u"false") return false;
    return std::nullopt;
}

std::optional<std::int64_t> AppPreferences::integer(const std::string& key) const {
    const QVariant value = settings_->value(settingsKey(key));
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) return value.toLongLong();
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    bool ok = false;
    // The whole text must be a decimal number within 64 bits: "7" gives 7, while "7.5" or an empty
    // text leaves `ok` false.
    const qlonglong number = value.toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return number;
}

void AppPreferences::store(const std::string& key, const QVariant& value) {
    // Setting what is stored already changes nothing: no write, no redraw of every window.
    if (settings_->contains(settingsKey(key)) && settings_->value(settingsKey(key)) == value) return;
    settings_->setValue(settingsKey(key), value);
    // Synced before the signal, so the file has been brought up to date when listeners run.
    settings_->sync();
    emit changed(QString::fromStdString(key));
}

void AppPreferences::setText(const std::string& key, const std::string& value) {
    store(key, QString::fromStdString(value));
}

// Stored as text, not as a bool, so the comparison in store() is between two strings even after
// the file has been read again.
void AppPreferences::setFlag(const std::string& key, bool value) { store(key, value ? QStringLiteral("true") : QStringLiteral("false")); }

void AppPreferences::setInteger(const std::string& key, std::int64_t value) {
    store(key, QString::number(static_cast<qlonglong>(value)));
}

void AppPreferences::remove(const std::string& key) {
    settings_->remove(settingsKey(key));
    settings_->sync();
    // Emitted even when the key had no entry, unlike store(), which stays silent when nothing
    // changes.
    emit changed(QString::fromStdString(key));
}

void AppPreferences::removeAll() {
    settings_->clear();
    settings_->sync();
    emit changed(QString());
}

}  // namespace wexlet
