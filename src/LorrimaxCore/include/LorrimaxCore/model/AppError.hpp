#pragma once
#include <stdexcept>
#include <string>

namespace wexlet {

// The main module's one error: a complete user-facing sentence, shown unchanged.
class AppError : public std::runtime_error {
public:
    explicit AppError(const std::string& sentence) : std::runtime_error(sentence) {}
    static AppError message(const std::string& sentence) { return AppError(sentence); }
};

}  // namespace wexlet
