// The Excel 97-2003 reader: compound file, sector chains and BIFF records.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/formats/LegacyXLS.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::expectingRefusals([&] { (void)wexlet::LegacyXLS::read(fuzzing::bytes(data, size)); });
    return 0;
}
