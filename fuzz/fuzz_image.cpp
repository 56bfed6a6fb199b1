// The image layer: format sniffing, decoding, orientation and flattening.
#include "FuzzSupport.hpp"
#include "LorrimaxCore/recognition/ImageDecoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzzing::scratchFile("receipt.img", fuzzing::bytes(data, size));
    (void)wexlet::ImageDecoder::decodeFirstImage(file);
    return 0;
}
