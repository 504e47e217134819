#include "csv_reader.h"
#include "integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrin::common {
namespace {

TEST(IntegerText, TheWholeTextOrNothing) {
    struct Case {
        const char* text;
        std::optional<int> asInt;
        std::optional<unsigned> asUnsigned;
    };
    const Case cases[] = {
        {"0", 0, 0u},
        {"42", 42, 42u},
        {"-7", -7, std::nullopt},
        {"2147483647", 2147483647, 2147483647u},
        {"2147483648", std::nullopt, 2147483648u},
        {"4294967296", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"12x", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {" 3", std::nullopt, std::nullopt},
        {"3 ", std::nullopt, std::nullopt},
        {"+3", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseInteger<int>(c.text), c.asInt);
        EXPECT_EQ(parseInteger<unsigned>(c.text), c.asUnsigned);
    }
    EXPECT_EQ(parseInteger<std::uint64_t>("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parseInteger<std::uint64_t>("18446744073709551616"), std::nullopt);
}

TEST(CsvRecords, QuotedFieldsLineEndsAndEmptyLines) {
    using Records = std::vector<std::vector<std::string>>;
    EXPECT_EQ(csvRecords("a,b\r\n\"c,\"\"d\"\"\",\n\n\"line\nbreak\"\n"),
              (Records{{"a", "b"}, {"c,\"d\"", ""}, {"line\nbreak"}}));
    EXPECT_EQ(csvRecords("x"), (Records{{"x"}}));
    EXPECT_EQ(csvRecords(""), Records{});
    EXPECT_EQ(csvRecords(",\n"), (Records{{"", ""}}));
}

} // namespace
} // namespace kestrin::common
