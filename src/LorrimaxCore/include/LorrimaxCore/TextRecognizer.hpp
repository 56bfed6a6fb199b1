#pragma once
#include <memory>
#include <string>
#include <vector>

#include "LorrimaxCore/Bitmap.hpp"

namespace wexlet {

// Printed-text recognition with the LSTM engine and the English model, with dictionary correction.
class TextRecognizer {
public:
    // The calling thread's recognizer. Loading the model is the slow part, so it happens on a
    // thread's first call and the engine is reused after that; throws AppError when it cannot load.
    static TextRecognizer& forCurrentThread();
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
