/*
 * Checks the text that is written to CSV, JSON, tab-separated cells and data files, and the
 * request line passed between two programs. The field tests compare input with the exact output,
 * covering quoting, escaping and the guard against spreadsheet formulas. The number tests use
 * printf or a read back as the measure, and one repeats the formatting in a locale with a decimal
 * comma. The request tests write a file name into a line and read it back.
 */
#include "comma_locale.h"
#include "csv_field.h"
#include "json_string.h"
#include "outside_text.h"
#include "raise_request.h"
#include "text_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace kestrin::common {
namespace {

TEST(CsvField, QuotedOnlyWhenItHoldsASeparatorAQuoteOrALineBreak) {
    struct Case {
        std::string text, field;
    };
    // A quote inside the text is doubled and the whole is then quoted, so say "hi" becomes "say
    // ""hi""". A carriage return alone is enough to need quotes.
    for (const Case& c : {Case{"s1.avi", "s1.avi"}, Case{"", ""}, Case{"a,b", "\"a,b\""},
                          Case{"say \"hi\"", "\"say \"\"hi\"\"\""}, Case{"a\nb", "\"a\nb\""},
                          Case{"a\rb", "\"a\rb\""}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csvField(c.text), c.field);
    }
}

TEST(JsonString, EscapesQuotesBackslashesControlCharactersAndBytesThatAreNotUtf8) {
    struct Case {
        std::string text, json;
    };
    for (const Case& c :
         {Case{"s1.avi", "\"s1.avi\""}, Case{"", "\"\""}, Case{"a\"b", "\"a\\\"b\""},
          Case{"C:\\v", "\"C:\\\\v\""}, Case{"a\nb\x1f", "\"a\\u000ab\\u001f\""},
          Case{"\xc3\xa9", "\"\xc3\xa9\""},
          Case{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},             // four bytes
          Case{"m\xe9s.avi", "\"m\\u00e9s.avi\""},                      // Latin-1
          Case{"\xc0\xaf", "\"\\u00c0\\u00af\""},                       // overlong '/'
          Case{"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},            // a surrogate
          Case{"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}, // > U+10FFFF
          Case{"\xe2\x82", "\"\\u00e2\\u0082\""},                       // cut short
          Case{"\x80\xc3\xa9", "\"\\u0080\xc3\xa9\""}}) {               // stray continuation
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

// Well-formed UTF-8 stays; every other byte is escaped on its own, so that any name gives
// valid JSON.
TEST(JsonString, EscapesEachByteThatIsNotUtf8) {
    struct Case {
        const char* name;
        std::string text, json;
    };
    for (const Case& c : {
             // Some literals are split in two because b and A are hex digits and would otherwise
             // be read as part of the escape before them. The last case shows that a lead byte is
             // escaped alone and the letter after it is kept.
             Case{"Latin-1 e acute", "caf\xe9.avi", "\"caf\\u00e9.avi\""},
             Case{"four-byte UTF-8", "\xf0\x9f\x90\x9f", "\"\xf0\x9f\x90\x9f\""},
             Case{"three-byte UTF-8", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
             Case{"lone continuation byte",
                  "a\x80"
                  "b",
                  "\"a\\u0080b\""},
             Case{"overlong slash", "\xc0\xaf", "\"\\u00c0\\u00af\""},
             Case{"overlong three bytes", "\xe0\x80\xaf", "\"\\u00e0\\u0080\\u00af\""},
             Case{"surrogate", "\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
             Case{"past U+10FFFF", "\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
             Case{"cut off at the end", "x\xe2\x82", "\"x\\u00e2\\u0082\""},
             Case{"lead byte before ASCII",
                  "\xc3"
                  "A",
                  "\"\\u00c3A\""},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
}

TEST(FormulaGuard, TextThatASpreadsheetWouldRunGetsALeadingQuote) {
    struct Case {
        std::string text, guarded;
    };
    // A leading sign is harmless only if the whole text is a number. "-5" and "-.5E-2" stay, while
    // "-1e" lacks its exponent digits and "+." has no digit, so both get the quote. Only the first
    // character can trigger the guard, so "/data/=x.avi" stays.
    for (const Case& c :
         {Case{"=HYPERLINK(\"x\",\"y\").avi", "'=HYPERLINK(\"x\",\"y\").avi"},
          Case{"@SUM(A1)", "'@SUM(A1)"}, Case{"+1+1", "'+1+1"}, Case{"-2-3", "'-2-3"},
          Case{"\tcell", "'\tcell"}, Case{"\rline", "'\rline"}, Case{"-", "'-"},
          Case{"-1e", "'-1e"}, Case{"+.", "'+."},
          // Plain numbers and ordinary names stay.
          Case{"-5", "-5"}, Case{"+1.5e3", "+1.5e3"}, Case{"-0.25", "-0.25"},
          Case{"-.5E-2", "-.5E-2"}, Case{"s1.avi", "s1.avi"}, Case{"", ""},
          Case{"/data/=x.avi", "/data/=x.avi"}, Case{"'=x", "'=x"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formulaGuarded(c.text), c.guarded);
    }
    // The guard comes before the CSV quoting, so its quote mark ends up inside the quoted field.
    EXPECT_EQ(csvTextField("=1,2"), "\"'=1,2\"");
    EXPECT_EQ(csvTextField("day 1, field 2.avi"), "\"day 1, field 2.avi\"");
}

TEST(TabSeparatedText, TabsAndLineBreaksCannotOpenACell) {
    EXPECT_EQ(tabSeparatedText("bull 7\t=HYPERLINK(\"x\")"), "bull 7 =HYPERLINK(\"x\")");
    // Each character is replaced by its own space, so a carriage return and newline together leave
    // two.
    EXPECT_EQ(tabSeparatedText("a\nb\r\nc"), "a b  c");
    EXPECT_EQ(tabSeparatedText("=1+1\tx"), "'=1+1 x");
    EXPECT_EQ(tabSeparatedText("/data/s1.dat"), "/data/s1.dat");
    // Kept line breaks: each line starts a row, and so a cell of its own.
    EXPECT_EQ(tabSeparatedText("bull 7\nday 2", LineBreaks::Keep), "bull 7\nday 2");
    EXPECT_EQ(tabSeparatedText("bull 7\n=cmd|' /C calc'!A0\n-3", LineBreaks::Keep),
              "bull 7\n'=cmd|' /C calc'!A0\n-3");
    // With breaks kept, only the newline survives. The carriage return still becomes a space, and
    // the guard applies to the line after it.
    EXPECT_EQ(tabSeparatedText("a\r\n@x\tb", LineBreaks::Keep), "a \n'@x b");
}

TEST(TextFormat, FormatsLikePrintfAndStoresCrLf) {
    EXPECT_EQ(formatted("%d,%.2f,%s", 7, 2.5, "x"), "7,2.50,x");
    EXPECT_EQ(formatted("%s", ""), "");
    // Long enough to show that the result is not cut to the size of a small buffer.
    EXPECT_EQ(formatted("%s", std::string(5000, 'a').c_str()), std::string(5000, 'a'));
    // Every newline gets a carriage return, even one that already has it, so "\r\n" turns into
    // "\r\r\n".
    EXPECT_EQ(withCrLf("a\nb\r\n\n"), "a\r\nb\r\r\n\r\n");
}

TEST(IsoUtc, SecondsSince1970AsUtcDateAndTime) {
    EXPECT_EQ(isoUtc(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(isoUtc(1798716600), "2026-12-31T11:30:00Z");
    // The time itself is unknown here, but the form YYYY-MM-DDThh:mm:ssZ has 20 characters.
    EXPECT_EQ(isoUtcNow().size(), 20u);
}

TEST(ShortestDecimal, ReadsBackAsTheSameValueInItsOwnType) {
    EXPECT_EQ(shortestDecimal(45.678f), "45.678");
    EXPECT_EQ(shortestDecimal(100.0f), "100");
    EXPECT_EQ(shortestDecimal(0.1), "0.1");
    EXPECT_EQ(shortestDecimal(0.0f), "0");
    EXPECT_EQ(shortestDecimal(-2.5), "-2.5");
    // A float that prints 17 digits as a double keeps only the digits the float holds.
    EXPECT_EQ(shortestDecimal(88.9f), "88.9");
    // Widened to double, the same value has closer neighbours, so more digits are needed to tell
    // it from them. The argument's type therefore decides the text.
    EXPECT_EQ(shortestDecimal(static_cast<double>(88.9f)), "88.9000015258789");
    for (const float value : {88.9f, 1.0f / 3.0f, 123456.79f, 1e-7f, 3.4e38f}) {
        SCOPED_TRACE(value);
        // Read back with strtof, the float's own type; the exact comparison fails if one digit too
        // few was written.
        EXPECT_EQ(std::strtof(shortestDecimal(value).c_str(), nullptr), value);
    }
    for (const double value : {0.1 + 0.2, 1.0 / 3.0, 2.0 / 25.0, 1e300}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(std::strtod(shortestDecimal(value).c_str(), nullptr), value);
    }
}

TEST(TextFormat, IntegersAndGeneralNumbersAreThoseOfPrintf) {
    // The smallest value is written as a subtraction because 9223372036854775808 does not fit long
    // long as a literal.
    for (const long long value : {0LL, -1LL, 7LL, 2147483647LL, -9223372036854775807LL - 1}) {
        std::string text = "x";
        appendInteger(text, value);
        EXPECT_EQ(text, "x" + formatted("%lld", value));
    }
    // Values where the notation can tip over. With six digits 999999.5 rounds up to 1e+06, so the
    // exponent has to be judged after rounding. Negative zero, a subnormal number, infinities and
    // both signs of NaN are here as well.
    const double special[] = {0.0,      -0.0,      0.5,          2.5,          999999.5, 9999995.0,
                              1e-5,     1e-320,    1.5e300,      123456.5,     1e6,      -3.25,
                              HUGE_VAL, -HUGE_VAL, std::nan(""), -std::nan("")};
    for (const double value : special)
        for (const int precision : {1, 4, 6, 17})
            EXPECT_EQ(general(value, precision), formatted("%.*g", precision, value))
                << value << " " << precision;
    // The fixed seed gives the same values in every run, so a failure can be repeated.
    std::mt19937_64 bits(3);
    for (int i = 0; i < 200000; ++i) {
        const std::uint64_t word = bits();
        double value = 0.0;
        // Copying random bits into a double reaches the whole range of exponents, which evenly
        // spread values would hardly do.
        std::memcpy(&value, &word, sizeof value);
        ASSERT_EQ(general(value, 6), formatted("%.6g", value)) << value;
        // Gives values from -20000.00 to 19999.99 in steps of 0.01: a remainder of 2000125 becomes
        // 125 and then 1.25.
        const float hundredths =
            static_cast<float>(static_cast<int>(word % 4000000) - 2000000) / 100;
        ASSERT_EQ(general(hundredths, 6), formatted("%.6g", static_cast<double>(hundredths)));
    }
    // The double nearest to one third has 54 decimal places, so this needs far more room than the
    // usual precisions.
    EXPECT_EQ(general(1.0 / 3.0, 60), formatted("%.60g", 1.0 / 3.0));
}

TEST(TextFormat, FormattedTextAppendsWithCrLf) {
    // This newline was there before the call and must stay bare, since only appended text gets
    // carriage returns.
    std::string text = "a\n";
    // A C-style variadic lambda, because appendFormattedCrLf takes a va_list and that can only be
    // made from such arguments.
    const auto append = [&text](const char* format, ...) {
        std::va_list arguments;
        va_start(arguments, format);
        appendFormattedCrLf(text, format, arguments);
        va_end(arguments);
    };
    append("%d\t%s\n", 12, "b");
    append("%s", std::string(300, 'z').c_str());
    EXPECT_EQ(text, "a\n12\tb\r\n" + std::string(300, 'z'));
}

// Every text as the C locale writes it, also after the process took a locale with a decimal
// comma (as a window's toolkit does): one column per value in a data file, valid JSON.
TEST(TextFormat, WritesTheCLocaleTextInACommaLocale) {
    struct Case {
        const char* format;
        double value;
    };
    const Case cases[] = {{"%.2f\t", 21.845},  {"%.4f", 14.0625}, {"%g", 0.25},
                          {"%.6g", 1234.5678}, {"%e", -3.5e-7},   {"%15.4f", 2.1333},
                          {"%.0f", 2.5},       {"%f", 1e300},     {"%.3f", -0.0005}};
    // Taken before the locale changes, so that the loop further down compares the same calls under
    // both locales.
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(formatted(c.format, c.value));
    const auto crLf = [](const char* format, ...) {
        std::string text;
        std::va_list arguments;
        va_start(arguments, format);
        appendFormattedCrLf(text, format, arguments);
        va_end(arguments);
        return text;
    };
    const std::string expectedCrLf = crLf("%d\t%.2f\t%.2f\n", 3, 52.31, 0.004);

    const kestrin::testing::CommaLocale comma;
    ASSERT_TRUE(comma.compiled()) << "localedef cannot compile de_DE";
    const kestrin::testing::InCommaLocale in(comma);
    ASSERT_TRUE(in.set());
    // A control: if the C library still wrote a point here, the checks below would pass without
    // proving anything.
    char printed[32];
    std::snprintf(printed, sizeof printed, "%.2f", 2.5);
    ASSERT_STREQ(printed, "2,50") << "the C library itself writes a comma here";

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].format);
        EXPECT_EQ(formatted(cases[i].format, cases[i].value), expected[i]);
        EXPECT_EQ(formatted(cases[i].format, cases[i].value).find(','), std::string::npos);
    }
    EXPECT_EQ(crLf("%d\t%.2f\t%.2f\n", 3, 52.31, 0.004), expectedCrLf);
    // Ties the text to a literal, since two equally wrong results would also match each other.
    EXPECT_EQ(expectedCrLf, "3\t52.31\t0.00\r\n");
    EXPECT_EQ(general(0.1, 6), "0.1");
    // The formatting leaves the thread in the locale it found.
    std::snprintf(printed, sizeof printed, "%.1f", 0.5);
    EXPECT_STREQ(printed, "0,5");
}

// The tracker asks the analyser to add a data file in one line of its standard input.
TEST(ReferenceRequest, CarriesAnyFileNameAndOnlyAWholeRequestLineNamesAFile) {
    // Names that could break a line-based request: one holds a newline, one a backslash and a
    // carriage return, and one begins with the request's own word.
    for (const std::string file : {"/lab/run 1/a.aviMotilityData.dat", "two\nlines.dat",
                                   "back\\slash\r.dat", "reference x.dat"}) {
        const std::string line = referenceRequest(file);
        // The newline within a name has to be escaped, or the reader would take the line as ended
        // too early.
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << file;
        EXPECT_EQ(line.back(), '\n');
        EXPECT_EQ(referenceRequestFile(line), file);
    }
    // Refused are another word, an empty name, a line without its newline, a longer word that
    // merely begins alike, and an unknown escape such as \q.
    for (const std::string line : {"raise\n", "reference \n", "reference a.dat", "reference\n",
                                   "references a.dat\n", "reference a\\q.dat\n", ""})
        EXPECT_EQ(referenceRequestFile(line), std::nullopt) << line;
}

} // namespace
} // namespace kestrin::common
