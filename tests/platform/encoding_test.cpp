#include <gtest/gtest.h>

#include "text/text.h"

namespace {

std::string AsUtf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(Encoding, ShiftJisAndUtf8ConvertBothWays) {
    struct Case {
        std::string sjis;  // this file's plain literals are Shift-JIS
        std::string utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"dat\\ztitle.png", "dat\\ztitle.png"},
        {"ムルクノ", AsUtf8(u8"ムルクノ")},
        {"表\\ソ", AsUtf8(u8"表\\ソ")},  // second bytes 0x5C stay inside their characters
        {"ＭＳ 明朝", AsUtf8(u8"ＭＳ 明朝")},
        {"ｱｲｳ", AsUtf8(u8"ｱｲｳ")},  // half-width kana are single bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::SjisToUtf8(c.sjis), c.utf8) << c.utf8;
        EXPECT_EQ(platform::Utf8ToSjis(c.utf8), c.sjis) << c.utf8;
    }
}

TEST(Encoding, BytesThatDoNotConvertGiveNothing) {
    EXPECT_EQ(platform::SjisToUtf8("ok\x83"), std::nullopt);  // a lead byte with nothing after it
    EXPECT_EQ(platform::SjisToUtf8("\xA0"), std::nullopt);
    EXPECT_EQ(platform::Utf8ToSjis(AsUtf8(u8"jos\u00e9")), std::nullopt);  // no Shift-JIS for it
    EXPECT_EQ(platform::Utf8ToSjis("\xC3"), std::nullopt);
}

}  // namespace
