// A backup's "Data.json" (and a recovery point) as restore reads it: decoding and every check
// a document passes before it may become a library.
#include "FuzzSupport.hpp"
#include "LorrimaxStore/BackupValidation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::expectingRefusals([&] {
        const wexlet::AppData library = wexlet::LibraryValidation::decode(fuzzing::bytes(data, size));
        (void)wexlet::LibraryValidation::evidence(library);
    });
    return 0;
}
