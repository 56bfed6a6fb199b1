#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace wexlet {

// The application's preferences (user defaults), by key. The application supplies one
// backed by its settings file; tests use MemoryPreferences. A value read under a key that
// holds another type reads as absent.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<std::string> text(const std::string& key) const = 0;
    virtual std::optional<bool> flag(const std::string& key) const = 0;
    virtual std::optional<std::int64_t> integer(const std::string& key) const = 0;

    virtual void setText(const std::string& key, const std::string& value) = 0;
    virtual void setFlag(const std::string& key, bool value) = 0;
    virtual void setInteger(const std::string& key, std::int64_t value) = 0;

    virtual void remove(const std::string& key) = 0;
    // Every preference back to its default.
    virtual void removeAll() = 0;
};

// Preferences held in memory for one process.
class MemoryPreferences final : public Preferences {
public:
    std::optional<std::string> text(const std::string& key) const override { return get<std::string>(key); }
    std::optional<bool> flag(const std::string& key) const override { return get<bool>(key); }
    std::optional<std::int64_t> integer(const std::string& key) const override { return get<std::int64_t>(key); }

    void setText(const std::string& key, const std::string& value) override { values_[key] = value; }
    void setFlag(const std::string& key, bool value) override { values_[key] = value; }
    void setInteger(const std::string& key, std::int64_t value) override { values_[key] = value; }

    void remove(const std::string& key) override { values_.erase(key); }
    void removeAll() override { values_.clear(); }

private:
    template <class T>
    std::optional<T> get(const std::string& key) const {
        const auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        if (const T* value = std::get_if<T>(&it->second)) return *value;
        return std::nullopt;
    }
    std::map<std::string, std::variant<std::string, bool, std::int64_t>> values_;
};

}  // namespace wexlet
