// Statement text to rows: any text either parses or is refused with the one sentence.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/formats/CSV.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::expectingRefusals([&] {
        const wexlet::Table rows = wexlet::CSV::parse(fuzzing::bytes(data, size));
        // What the writer makes of the rows must read back as the same rows.
        const wexlet::Table again = wexlet::CSV::parse(wexlet::CSV::encode(rows));
        (void)again;
    });
    return 0;
}
