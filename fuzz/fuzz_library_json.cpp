// The library JSON decoder: a whole library document (recovery points, backups), one
// database row of each kind, and a merchant catalogue update file. The first byte picks the
// form; a document that decodes must encode again.
#include <vector>

#include "FuzzSupport.hpp"
#include "LorrimaxCore/model/AppData.hpp"
#include "WexletCompanion/Json.hpp"

namespace {

template <class T>
void roundTrip(std::string_view text) {
    const T value = wexlet::decodeJson<T>(text);
    try {
        const T again = wexlet::decodeJson<T>(wexlet::encodeJsonText(value));
        if (!wexlet::valuesEqual(value, again)) std::abort();
    } catch (const wexlet::EncodingError&) {
        // Text that is not UTF-8 cannot be written back; the decoder may still accept it.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text = fuzzing::bytes(data + 1, size - 1);
    fuzzing::expectingRefusals([&] {
        using namespace wexlet;
        switch (data[0] % 12) {
            case 0: roundTrip<AppData>(text); break;
            case 1: roundTrip<Transaction>(text); break;
            case 2: roundTrip<Receipt>(text); break;
            case 3: roundTrip<Tag>(text); break;
            case 4: roundTrip<Rule>(text); break;
            case 5: roundTrip<ImportBatch>(text); break;
            case 6: roundTrip<AuditEvent>(text); break;
            case 7: roundTrip<BASPeriod>(text); break;
            case 8: roundTrip<WorkflowData>(text); break;
            case 9: roundTrip<std::vector<MerchantKnowledge>>(text); break;
            case 10: roundTrip<WorkspaceDefinition>(text); break;
            default: (void)parseJson(text); break;
        }
    });
    return 0;
}
