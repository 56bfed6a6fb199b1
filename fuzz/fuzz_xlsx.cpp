// The XLSX reader over the bytes of a statement file.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/formats/Workbook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::expectingRefusals([&] { (void)wexlet::Workbook::readXLSXData(fuzzing::bytes(data, size)); });
    return 0;
}
