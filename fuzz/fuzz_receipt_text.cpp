// The value picking of receipt and payslip recognition over any text a recognizer might return.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/planning/PayslipParser.hpp"
#include "LorrimaxCore/recognition/VisionOCR.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(fuzzing::bytes(data, size));
    const wexlet::ReceiptExtraction picked = wexlet::VisionOCR::pickValues(text);
    if (picked.text != text) std::abort();
    const wexlet::IncomeRecord payslip = wexlet::PayslipParser::extract(text, std::nullopt, "AUD");
    if (payslip.state != "Extracted" || !payslip.extractionSources || !payslip.extractionWarnings ||
        payslip.extractionWarnings->size() > 3)
        std::abort();
    return 0;
}
