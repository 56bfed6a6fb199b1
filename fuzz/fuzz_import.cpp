// A statement file of any supported extension (the first byte picks it) read as the import
// wizard reads it, column detection included, then converted with the detected mapping.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/formats/ImportService.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const extensions[] = {"csv", "tsv", "txt", "xlsx", "xls", "CSV", "XlSx", "pdf"};
    const std::string name = std::string("statement.") + extensions[data[0] % 8];
    const auto file = fuzzing::scratchFile(name, fuzzing::bytes(data + 1, size - 1));
    fuzzing::expectingRefusals([&] {
        wexlet::ImportPreview preview = wexlet::ImportService::read(file);
        preview.rebuild({});
    });
    return 0;
}
