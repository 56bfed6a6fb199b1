// A companion handoff file as the Mac reads it: size checks, decoding and validation,
// then the check against a library identity.
#include "FuzzSupport.hpp"
#include "WexletCompanion/CompanionHandoff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::scratchFile("handoff.wexlet", fuzzing::bytes(data, size));
    fuzzing::expectingRefusals([&] {
        const wexlet::CompanionHandoff handoff = wexlet::CompanionHandoff::read(file);
        handoff.validated(handoff.libraryID);
    });
    return 0;
}
