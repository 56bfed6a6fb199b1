#pragma once
// Folder listings that fail part-way, as a failing disk may, for the code that lists a folder
// through the standard library.

namespace wexlet::testing {

// While one is alive, every folder listing fails with EIO where it would have ended: all its
// entries have been read, and then the listing reports the error.
class FailingListingEnds {
public:
    FailingListingEnds();
    ~FailingListingEnds();
    FailingListingEnds(const FailingListingEnds&) = delete;
    FailingListingEnds& operator=(const FailingListingEnds&) = delete;
};

}  // namespace wexlet::testing
