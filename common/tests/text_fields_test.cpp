#include "csv_field.h"
#include "json_string.h"
#include "text_format.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace kestrin::common
