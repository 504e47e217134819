/*
 * Pins down how numbers and CSV text from outside are read. parseInteger has to use up the whole
 * text and fit the requested type, or it gives nothing. csvRecords returns just the fields, while
 * readCsvRecords also gives each record's starting line, reports a quote left open and drops a
 * leading byte order mark.
 */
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
    // The limits differ by type: 2147483648 is one too many for int but fits unsigned, and
    // 4294967296 fits neither. Spaces and a plus sign are refused, not skipped.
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
    // The doubled quotes inside a quoted field become single ones, the comma before the line end
    // opens an empty last field, and the empty line gives no record.
    EXPECT_EQ(csvRecords("a,b\r\n\"c,\"\"d\"\"\",\n\n\"line\nbreak\"\n"),
              (Records{{"a", "b"}, {"c,\"d\"", ""}, {"line\nbreak"}}));
    EXPECT_EQ(csvRecords("x"), (Records{{"x"}}));
    EXPECT_EQ(csvRecords(""), Records{});
    EXPECT_EQ(csvRecords(",\n"), (Records{{"", ""}}));
}

TEST(CsvRecords, ARecordKeepsTheLineItStartsOnAndOnlyOutsideTextLosesItsByteOrderMark) {
    // Starts as true, so that the later check proves the call sets it to false.
    bool unclosed = true;
    const std::vector<CsvRecord> records =
        readCsvRecords("\xEF\xBB\xBFid,note\r\n\nA,\"two\nlines\"\nB,x", &unclosed);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields, (std::vector<std::string>{"id", "note"}));
    EXPECT_EQ(records[0].line, 1);
    EXPECT_EQ(records[1].line, 3);
    EXPECT_EQ(records[1].fields, (std::vector<std::string>{"A", "two\nlines"}));
    EXPECT_EQ(records[2].line, 5);
    EXPECT_FALSE(unclosed);
    readCsvRecords("a,\"b\n", &unclosed);
    EXPECT_TRUE(unclosed);
    // The programs' own files never begin with a mark: there it is part of the first field.
    EXPECT_EQ(csvRecords("\xEF\xBB\xBFid\n").at(0).at(0), "\xEF\xBB\xBFid");
}

} // namespace
} // namespace kestrin::common
