// The PDF layer: opening, the text layer of the first pages and a small rendering.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/recognition/PdfDocument.hpp"

// The PDF renderer's font lookup keeps fontconfig's cache for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::scratchFile("receipt.pdf", fuzzing::bytes(data, size));
    const auto document = wexlet::PdfDocument::open(file);
    if (!document || document->isLocked()) return 0;
    const int pages = document->pageCount() < 3 ? document->pageCount() : 3;
    for (int i = 0; i < pages; ++i) (void)document->pageText(i);
    if (pages > 0) (void)document->thumbnail(0, 48, 48);
    return 0;
}
