#include "csv_field.h"
#include "json_string.h"
#include "text_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kestrin::common {
namespace {

TEST(CsvField, QuotedOnlyWhenItHoldsASeparatorAQuoteOrALineBreak) {
    struct Case {
        std::string text, field;
    };
    for (const Case& c : {Case{"s1.avi", "s1.avi"}, Case{"", ""}, Case{"a,b", "\"a,b\""},
                          Case{"say \"hi\"", "\"say \"\"hi\"\"\""}, Case{"a\nb", "\"a\nb\""},
                          Case{"a\rb", "\"a\rb\""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csvField(c.text), c.field);
    }
}

TEST(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string text, json;
    };
    for (const Case& c :
         {Case{"s1.avi", "\"s1.avi\""}, Case{"", "\"\""}, Case{"a\"b", "\"a\\\"b\""},
          Case{"C:\\v", "\"C:\\\\v\""}, Case{"a\nb\x1f", "\"a\\u000ab\\u001f\""},
          Case{"\xc3\xa9", "\"\xc3\xa9\""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

TEST(TextFormat, FormatsLikePrintfAndStoresCrLf) {
    EXPECT_EQ(formatted("%d,%.2f,%s", 7, 2.5, "x"), "7,2.50,x");
    EXPECT_EQ(formatted("%s", ""), "");
    EXPECT_EQ(formatted("%s", std::string(5000, 'a').c_str()), std::string(5000, 'a'));
    EXPECT_EQ(withCrLf("a\nb\r\n\n"), "a\r\nb\r\r\n\r\n");
}

TEST(ShortestDecimal, ReadsBackAsTheSameValueInItsOwnType) {
    EXPECT_EQ(shortestDecimal(45.678f), "45.678");
    EXPECT_EQ(shortestDecimal(100.0f), "100");
    EXPECT_EQ(shortestDecimal(0.1), "0.1");
    EXPECT_EQ(shortestDecimal(0.0f), "0");
    EXPECT_EQ(shortestDecimal(-2.5), "-2.5");
    // A float that prints 17 digits as a double keeps only the digits the float holds.
    EXPECT_EQ(shortestDecimal(88.9f), "88.9");
    EXPECT_EQ(shortestDecimal(static_cast<double>(88.9f)), "88.9000015258789");
    for (const float value : {88.9f, 1.0f / 3.0f, 123456.79f, 1e-7f, 3.4e38f}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(std::strtof(shortestDecimal(value).c_str(), nullptr), value);
    }
    for (const double value : {0.1 + 0.2, 1.0 / 3.0, 2.0 / 25.0, 1e300}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(std::strtod(shortestDecimal(value).c_str(), nullptr), value);
    }
}

} // namespace
} // namespace kestrin::common
