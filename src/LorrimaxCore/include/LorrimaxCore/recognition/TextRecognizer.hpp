#pragma once
#include <memory>
#include <string>
#include <vector>

#include "LorrimaxCore/recognition/Bitmap.hpp"

namespace wexlet {

// Printed-text recognition with the LSTM engine and the English model, with dictionary correction.
class TextRecognizer {
public:
    // A recognizer for the calling thread's use until the lease ends; it then goes back to the
    // process's idle recognizers for the next caller on any thread.
    class Lease {
    public:
        explicit Lease(std::unique_ptr<TextRecognizer> recognizer) : recognizer_(std::move(recognizer)) {}
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease();
        TextRecognizer& operator*() const { return *recognizer_; }
        TextRecognizer* operator->() const { return recognizer_.get(); }

    private:
        std::unique_ptr<TextRecognizer> recognizer_;
    };

    // An idle recognizer, or a new one when all are in use. Loading the model is the slow
    // part, so engines are kept and reused; throws AppError when the model cannot load.
    static Lease borrow();
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // One text per recognised line, in reading order; throws AppError when recognition fails.
    std::vector<std::string> recognize(const Bitmap& image);

private:
    struct Engine;
    explicit TextRecognizer(std::unique_ptr<Engine> engine);
    std::unique_ptr<Engine> engine_;
};

}  // namespace wexlet
