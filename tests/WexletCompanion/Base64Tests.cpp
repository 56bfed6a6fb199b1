#include <gtest/gtest.h>

#include "WexletCompanion/Base64.hpp"

using namespace wexlet;

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {std::string("\x00\xff\xfe\x3e\x3f", 5), "AP/+Pj8="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        EXPECT_EQ(Base64::decode(c.text), c.bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    EXPECT_EQ(Base64::decode(Base64::encode(all)), all);
}

TEST(Base64, RefusesEverythingButTheOneStandardForm) {
    const char* refused[] = {
        "Zg",        // no padding
        "Zg=",       // short padding
        "Zh==",      // unused bits set: only Zg== stands for "f"
        "Zm9=",      // unused bits set: only Zm8= stands for "fo"
        "Zg==Zg==",  // padding inside
        "Z===",      // too much padding
        "====",
        "Zm9v\n",    // line break
        "Zm 9v",     // blank
        "Zm9v-_==",  // URL alphabet
        "Zm9v!A==",
        "\xc3\xa9xyz",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64::decode(text), std::nullopt);
    }
}

TEST(Base64, BinaryDataTravelsAsBase64TextInJson) {
    const BinaryData bytes(std::string("\x01\x02\x03\xff", 4));
    EXPECT_EQ(encodeJsonText(bytes), "\"AQID/w==\"");
    EXPECT_EQ(decodeJson<BinaryData>("\"AQID/w==\"").data, bytes.data);
    // An escaped solidus, as some JSON writers produce, is the same text.
    EXPECT_EQ(decodeJson<BinaryData>("\"AQID\\/w==\"").data, bytes.data);
    EXPECT_THROW(decodeJson<BinaryData>("\"AQID/w=\""), DecodingError);
    EXPECT_THROW(decodeJson<BinaryData>("[1,2,3]"), DecodingError);
}
