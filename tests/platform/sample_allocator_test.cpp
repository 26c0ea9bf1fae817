#include "audio/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The samples' own allocator leaves adopted samples as the builder wrote them, but no other:
// samples made without a value are zero, however the container grew before.
TEST(SampleAllocator, OnlyAdoptedSamplesKeepTheirContents) {
    using platform::audio::PcmSamples;
    PcmSamples grown(8, 7);
    grown.resize(2);
    grown.resize(8);
    EXPECT_EQ(std::vector<std::int16_t>(grown.begin(), grown.end()),
              (std::vector<std::int16_t>{7, 7, 0, 0, 0, 0, 0, 0}));

    std::int16_t* mapped = platform::audio::MapSamples(4);
    ASSERT_NE(mapped, nullptr);
    std::fill_n(mapped, 4, std::int16_t{5});
    PcmSamples adopted(platform::audio::SampleAllocator::Adopting(mapped, 4));
    adopted.resize(4);
    EXPECT_EQ(adopted.data(), mapped);
    adopted.resize(6);  // grown past the adopted mapping: new samples are zero
    EXPECT_EQ(std::vector<std::int16_t>(adopted.begin(), adopted.end()), (std::vector<std::int16_t>{5, 5, 5, 5, 0, 0}));
    const PcmSamples copy = adopted;
    EXPECT_NE(copy.data(), adopted.data());
    EXPECT_EQ(copy, adopted);
}

}  // namespace
