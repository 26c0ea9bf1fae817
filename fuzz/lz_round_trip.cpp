// The packer's encoder against the reader's decoder: whatever the input, its stream must
// decode, well formed, to exactly the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "archive/lz_decoder.h"
#include "lz_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A shallow search now and then, so that both encoder settings are exercised.
    dxapack::LzEncoderSettings settings;
    if (size > 0 && data[0] % 4 == 0) settings.chainDepth = 1;
    const std::vector<std::uint8_t> stream = dxapack::EncodeLz(std::span(data, size), settings);
    std::vector<std::uint8_t> output(size + 1);
    LzDecodeOutcome outcome{};
    const std::uint32_t decoded = DecodeLz(stream.data(), static_cast<std::uint32_t>(stream.size()), output.data(),
                                           static_cast<std::uint32_t>(size), &outcome);
    if (decoded != size || !outcome.wellFormed || outcome.produced != size ||
        (size != 0 && std::memcmp(output.data(), data, size) != 0))
        std::abort();
    return 0;
}
