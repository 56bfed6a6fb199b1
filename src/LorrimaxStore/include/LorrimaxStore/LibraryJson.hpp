#pragma once
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LorrimaxCore/model/AppData.hpp"

namespace wexlet {

namespace LibraryJson {

// The record lists' texts of the last document encoded with it. A later document takes the
// text of every record it shares with that one (the very same shared record, which is
// immutable) and encodes only the others. Holds about one document's text.
class Reuse {
public:
    Reuse();
    ~Reuse();
    Reuse(const Reuse&) = delete;
    Reuse& operator=(const Reuse&) = delete;

    struct Lists;

private:
    friend struct Access;
    std::unique_ptr<Lists> lists_;
};

// A document as pieces to be written one after another; the pieces point into the document
// and into the Reuse it was encoded with, valid until that is used again.
struct Document {
    std::vector<std::string_view> pieces;
    // For each piece, the Reuse's block of record texts it lies in (null for the others).
    std::vector<std::shared_ptr<const std::string>> blocks;
    std::deque<std::string> own;
    void add(std::string_view piece, std::shared_ptr<const std::string> block = nullptr) {
        pieces.push_back(piece);
        blocks.push_back(std::move(block));
    }
    std::size_t size() const;
    std::string joined() const;
};

// The library's whole JSON document, byte for byte the text of encodeJsonText(library)
// (compact, sorted keys), with the records encoded on all cores. Throws EncodingError.
std::string encode(const AppData& library);
// The same document, reusing and then keeping the record texts of `reuse`.
Document encode(const AppData& library, Reuse& reuse);

}  // namespace LibraryJson

}  // namespace wexlet
