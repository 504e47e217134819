// The block reader against the stdio reader it replaces: every number, every stop and every
// refusal must be the same, on hostile text, on random text and on damaged data files.
#include "number_reader.h"
#include "sample.h"
#include "stdio_reader.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace subpop {
namespace {

using kestrin::testing::TempDir;
using kestrin::testing::writeFile;

// A file in memory holding `text`, read from its start.
int memoryFile(const std::string& text) {
    // Returns -1 if the memory file can't be created or filled, which the callers catch with
    // ASSERT_GE. Nothing is left on disk: the kernel frees the file once its last descriptor is
    // closed.
    const int descriptor = ::memfd_create("numbers", 0);
    if (descriptor < 0)
        return -1;
    std::size_t written = 0;
    // A write may take fewer bytes than asked, so the loop goes on from where the last one ended.
    // It counts by size and not up to a terminator, so NUL bytes inside the text reach the file.
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n <= 0) {
            ::close(descriptor);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    ::lseek(descriptor, 0, SEEK_SET);
    // The writes left the offset at the end, where a read would meet end of file at once; hence
    // the seek back to 0. The caller now owns the descriptor and has to close it.
    return descriptor;
}

enum class Step { Integer, Float };

// Reads like a data file: a count, then rows of a label and eight values.
std::vector<Step> fileLayout(int steps) {
    // The count takes index 0. An index that leaves 1 modulo 9 is a label and the eight after it
    // are values: with 20 steps the integers are 0, 1, 10 and 19, which covers two whole rows and
    // the label of a third.
    std::vector<Step> layout{Step::Integer};
    while (static_cast<int>(layout.size()) < steps)
        layout.push_back(layout.size() % 9 == 1 ? Step::Integer : Step::Float);
    return layout;
}

// Comparing floats with == would let 0.0 pass for -0.0, although their sign bits differ. memcpy is
// the defined way to get at the bits; reading through a cast pointer would break the aliasing
// rules.
std::uint32_t bitsOf(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Runs `steps` on `text` with both readers until the first failure, and checks that each
// read succeeds or fails alike, gives the same number (to the bit) and stops at the same
// byte.
void expectSameReads(const std::string& text, const std::vector<Step>& steps,
                     std::size_t blockSize) {
    // stdio gets a rewritten copy of the text, the block reader the original bytes. The two may
    // differ in length, so origin maps an offset in the copy back to the matching offset in the
    // original.
    const stdio_reader::PlainPoints plain = stdio_reader::withPlainPoints(text);
    const int forStdio = memoryFile(plain.text);
    const int forBlocks = memoryFile(text);
    ASSERT_GE(forStdio, 0);
    ASSERT_GE(forBlocks, 0);
    std::FILE* stream = ::fdopen(forStdio, "r");
    ASSERT_NE(stream, nullptr);
    // A block size of 1 puts a block boundary after every byte, so a number is cut at each
    // possible place.
    NumberReader reader(forBlocks, blockSize);
    for (std::size_t s = 0; s < steps.size(); ++s) {
        SCOPED_TRACE("read " + std::to_string(s));
        bool expected = false;
        bool got = false;
        if (steps[s] == Step::Integer) {
            long long a = 0;
            long long b = 0;
            {
                // The guard's scope ends before the block reader is called. That reader therefore
                // runs in whatever locale the test has set, which is what
                // ReadsTheSameInEveryLocale depends on.
                const stdio_reader::CLocaleHere c;
                expected = stdio_reader::readInteger(stream, a);
            }
            got = reader.readInteger(b);
            ASSERT_EQ(got, expected);
            // The numbers are compared after a successful read only; what a failed read leaves in
            // its output is not part of the comparison.
            if (expected) {
                ASSERT_EQ(b, a);
            }
        } else {
            float a = 0.0f;
            float b = 0.0f;
            {
                const stdio_reader::CLocaleHere c;
                expected = stdio_reader::readFiniteFloat(stream, a);
            }
            got = reader.readFiniteFloat(b);
            ASSERT_EQ(got, expected);
            if (expected) {
                ASSERT_EQ(bitsOf(b), bitsOf(a)) << a << " read as " << b;
            }
        }
        // Both readers have failed here, since the assertions above made sure that they agree. The
        // stopping place after a failure is not compared.
        if (!expected)
            break;
        // Equal numbers are not enough: a reader that took one byte too many or too few would go
        // wrong on the next number. ftell counts in the rewritten copy, so its offset goes through
        // origin first.
        ASSERT_EQ(reader.position(), plain.origin.at(static_cast<std::size_t>(std::ftell(stream))));
    }
    // fclose also closes forStdio, which the stream took over in fdopen, so forBlocks is the one
    // descriptor left to close by hand.
    std::fclose(stream);
    ::close(forBlocks);
}

// A run ends at its first failed read, so one text is tried in three ways. "1.5 2", for instance,
// can stop the integer run at the point while the float run goes on to the 2.
void expectSameReadsEverywhere(const std::string& text, std::size_t blockSize) {
    {
        SCOPED_TRACE("integers");
        expectSameReads(text, std::vector<Step>(12, Step::Integer), blockSize);
    }
    {
        SCOPED_TRACE("floats");
        expectSameReads(text, std::vector<Step>(12, Step::Float), blockSize);
    }
    {
        SCOPED_TRACE("data file layout");
        expectSameReads(text, fileLayout(20), blockSize);
    }
}

// Numbers and near-numbers a file may hold: signs, points, exponents, hexadecimal floats,
// inf and nan in their spellings, the edges of float, long long and int, correctly rounded
// halfway cases, other separators, NUL and non-ASCII bytes.
const std::vector<std::string>& hostilePieces() {
    // Pieces with a NUL state their length, because construction from a plain literal would stop
    // at the NUL. Some literals are split so that a following digit or letter isn't taken into the
    // escape: "\xa0" "5" is two characters, "\xa05" would be one escape. Random tests pick pieces
    // by index modulo the size, so adding or moving an entry changes the texts their fixed seeds
    // produce.
    static const std::vector<std::string> pieces = {
        "5",
        "+5",
        "-5",
        "+-5",
        "--5",
        "-",
        "+",
        "- 5",
        "5-",
        "-0",
        "+0",
        "00",
        "007",
        "0x1A",
        "0X1p3",
        "0x",
        "0X",
        "0x.",
        "0x.p1",
        "0xp1",
        "0x1.8p+3",
        "0x1.8P-3z",
        "-0x1p-149",
        "0x1p-150",
        "0x1p128",
        "0x1.fffffep127",
        "0xg",
        "0x1e",
        "0x1e+1",
        "0x1p",
        "0x1p+",
        "000x1",
        "1e",
        "1e+",
        "1e-",
        "1e+-3",
        "1E5",
        "1e5.5",
        "1.5.5",
        ".5",
        "5.",
        ".",
        "-.",
        "+.",
        ".e1",
        "1.e1",
        "e5",
        "E",
        "1ee5",
        "1e5e5",
        "1e0005",
        "1e-0",
        "0e",
        "0e0",
        "inf",
        "INF",
        "-inf",
        "+Infinity",
        "infinity",
        "infinit",
        "infx",
        "in",
        "i",
        "nan",
        "NaN(123)",
        "-nan",
        "na",
        "n",
        "nanx",
        "1e39",
        "3.4028235e38",
        "3.40282357e38",
        "3.4028236e38",
        "-3.4028236e38",
        "1e-45",
        "1e-46",
        "7e-46",
        "7.1e-46",
        "1.4e-45",
        "-1e-50",
        "1e-38",
        "1.1754942e-38",
        "1e-400",
        "1e400",
        "16777217",
        "1.00000005960464477539062499",
        "1.000000059604644775390625",
        "1.00000005960464477539062501",
        "0.1",
        "-0.0e-0",
        "123456789012345678901234567890",
        "0.00000000000000000000000000000000000000000001e40",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
        "4294967296",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "1,5",
        "1;2",
        "12abc",
        "52.31",
        "0.00",
        "8.33",
        "60000",
        "60001",
        "2000",
        std::string("12\0"
                    "3",
                    4),
        std::string("\0"
                    "5",
                    2),
        "\xa0"
        "5",
        "\xc2\xa0"
        "5",
        "\xd9\xab",
        "5\xd9\xab"
        "5",
        "1'000",
        "١",
        "0b101",
        "1_000",
        "\x7f",
        "#5",
        "(5)",
        "5%",
        ",",
        "-,5",
        "1,5e3",
        "1,5,5",
        "1.5,5",
        "1\xd9\xab"
        "5e2",
        "1\xd9"
        "x",
        "1\xd9",
        "1\xd9\xac"
        "5",
        "\xd9\xab"
        "5",
        "0x1,8p1",
        "0x1\xd9\xab"
        "8p1",
    };
    return pieces;
}

const std::vector<std::string>& separators() {
    // The empty separator matters in randomText: it adds nothing, so the parts on either side of
    // it run together into one.
    static const std::vector<std::string> kinds = {" ",  "\t", "\n",    "\r\n", "\r",
                                                   "\v", "\f", "  \t ", "",     "\t\r\n"};
    return kinds;
}

TEST(NumberReader, ReadsHostileTextAsFscanfDoes) {
    for (const std::string& piece : hostilePieces()) {
        for (const std::string& before : {std::string(), std::string(" \t\r\n")}) {
            // What follows the number decides how its end is found: end of file, white space, or a
            // character glued to it. With two beginnings and four endings a piece gives 8 texts,
            // each read with two block sizes in three layouts, so 48 comparisons.
            for (const std::string& after :
                 {std::string(), std::string("\r\n"), std::string(" 7 8.5"), std::string("x")}) {
                const std::string text = before + piece + after;
                SCOPED_TRACE(testing::PrintToString(text));
                expectSameReadsEverywhere(text, std::size_t{1} << 16);
                expectSameReadsEverywhere(text, 1);
            }
        }
    }
}

// Text made of the pieces above, separators and random bytes.
std::string randomText(std::mt19937& random) {
    const auto& pieces = hostilePieces();
    const auto& kinds = separators();
    std::string text;
    const int parts = std::uniform_int_distribution<int>(1, 24)(random);
    for (int p = 0; p < parts; ++p) {
        switch (random() % 4) {
        case 0:
            text += pieces[random() % pieces.size()];
            break;
        case 1:
            text += kinds[random() % kinds.size()];
            break;
        case 2:
            // Any byte value from 0 to 255 may come up, so the text can hold NULs and broken
            // multi-byte sequences.
            text += static_cast<char>(random() % 256);
            break;
        default:
            // The whole part runs from -100000 to 99999. The cast to int comes before the
            // subtraction because the generator's results are unsigned and would wrap instead of
            // going negative. Half of these numbers get a fraction and a third an exponent from
            // -45 to 44, enough to reach float's overflow and its subnormal values.
            text +=
                std::to_string(static_cast<int>(random() % 200000) - 100000) +
                (random() % 2 ? "." + std::to_string(random() % 1000) : "") +
                (random() % 3 ? "" : "e" + std::to_string(static_cast<int>(random() % 90) - 45));
            break;
        }
    }
    return text;
}

TEST(NumberReader, ReadsRandomTextAsFscanfDoes) {
    std::mt19937 random(20261231);
    // The small sizes put block boundaries inside most numbers, the largest holds a usual text in
    // one block. Each round draws one of them.
    const std::size_t blockSizes[] = {1, 2, 3, 5, 8, 64, std::size_t{1} << 16};
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(random);
        SCOPED_TRACE(testing::PrintToString(text));
        expectSameReadsEverywhere(text, blockSizes[random() % std::size(blockSizes)]);
        // A failed ASSERT in a helper returns from that helper alone, so the test has to look for
        // it and stop here; otherwise the remaining rounds would still run.
        if (HasFatalFailure())
            return;
    }
}

// The leading zeros leave the value at 12345 but stretch it over 70005 bytes, so it spans 18
// blocks of 4096. In the last case 65530 spaces leave six bytes of a 65536-byte block: "1234.5"
// ends the first block and "678" starts the second.
TEST(NumberReader, NumberLongerThanTheBlockIsReadWhole) {
    const std::string digits = std::string(70000, '0') + "12345";
    for (const std::string& text : {digits, digits + ".5e-3 9", "-" + digits + " 1"}) {
        SCOPED_TRACE(text.substr(text.size() - 12));
        expectSameReadsEverywhere(text, 4096);
    }
    // The same with the default block: the number crosses the first refill.
    expectSameReadsEverywhere(std::string(65530, ' ') + "1234.5678 9", std::size_t{1} << 16);
}

// The reader reads the same whatever the process's locale: a window runs in the user's
// locale, where fscanf would take only the locale's decimal point (a comma in de_DE, the
// two-byte Arabic separator in ps_AF) and stop at a '.'.
TEST(NumberReader, ReadsTheSameInEveryLocale) {
    for (const char* source : {"de_DE", "ps_AF"}) {
        SCOPED_TRACE(source);
        // The locale is compiled into a directory of its own, so the test doesn't need it
        // installed. LOCPATH has to point there before setlocale is called, as that is where the C
        // library then looks for it.
        TempDir dir;
        const std::string name = std::string(source) + ".UTF-8";
        const std::string command = "localedef -i " + std::string(source) + " -f UTF-8 '" +
                                    dir.path() + "/" + name + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "localedef cannot compile " << source;
        ::setenv("LOCPATH", dir.path().c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, name.c_str()), nullptr);
        // If the locale used a plain point, the comparisons below would pass without testing
        // anything about other decimal points.
        ASSERT_STRNE(std::localeconv()->decimal_point, ".");
        // Copied into a string because later calls to setlocale or localeconv may overwrite what
        // localeconv returned.
        const std::string localePoint = std::localeconv()->decimal_point;
        {
            // All three spellings must be read in either locale, not just the locale's own. 2.5
            // has an exact float value, so the test for equality is sound.
            int descriptor = memoryFile("2.5 2,5 2\xd9\xab"
                                        "5");
            NumberReader reader(descriptor);
            for (int i = 0; i < 3; ++i) {
                float value = 0.0f;
                EXPECT_TRUE(reader.readFiniteFloat(value));
                EXPECT_EQ(value, 2.5f);
            }
            ::close(descriptor);
        }
        for (const std::string& piece : hostilePieces()) {
            SCOPED_TRACE(testing::PrintToString(piece));
            expectSameReadsEverywhere(piece + " 2" + localePoint + "5", 1);
            expectSameReadsEverywhere(piece + " 2.5", std::size_t{1} << 16);
        }
        std::mt19937 random(7);
        for (int round = 0; round < 2000 && !HasFatalFailure(); ++round) {
            std::string text = randomText(random);
            // Each point is kept or swapped for the locale's with equal chance. The at++ moves the
            // search past it; without that a kept point would be found again.
            for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at))
                text.replace(at++, 1, random() % 2 ? localePoint : ".");
            SCOPED_TRACE(testing::PrintToString(text));
            expectSameReadsEverywhere(text, 1 + random() % 8);
        }
        // The locale and the environment belong to the whole process. Left as they are, they would
        // also reach later tests, where snprintf in wellFormedFile would write the locale's
        // decimal point.
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
}

bool sameBits(const cv::Mat& a, const cv::Mat& b) {
    // Two empty matrices count as equal whatever their type, and an empty one never equals a
    // filled one.
    if (a.empty() || b.empty())
        return a.empty() && b.empty();
    // memcmp runs over a single stretch of memory, so both matrices have to be continuous; one
    // with gaps between its rows is reported as different.
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous() &&
           std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

// Both readers on the file at `path`, as a reference and as a test sample.
void expectSameFileRead(const std::string& path) {
    const std::vector<float> columnMax{150.0f, 120.0f, 100.0f, 100.0f, 3.0f, 100.0f, 8.0f, 30.0f};
    // No divisors means a reference, divisors mean a test sample, and the cell limit below changes
    // with them. The cast gives the null pointer the same type as &columnMax, without which the
    // list's element type can't be deduced.
    for (const std::vector<float>* divisors :
         {static_cast<const std::vector<float>*>(nullptr), &columnMax}) {
        const int limit = divisors ? kTestCellLimit : kReferenceCellLimit;
        const SampleRead expected = stdio_reader::readMotilityFile(path, limit, divisors);
        const SampleRead got = readMotilityFile(path, limit, divisors);
        // The fields below are compared after a refusal too, so both readers must also leave the
        // same sample behind when they turn a file down.
        ASSERT_EQ(got.result, expected.result);
        EXPECT_EQ(got.sample.path, expected.sample.path);
        EXPECT_EQ(got.sample.trackIds, expected.sample.trackIds);
        EXPECT_TRUE(sameBits(got.sample.values, expected.sample.values));
        EXPECT_TRUE(sameBits(got.sample.normalisedValues, expected.sample.normalisedValues));
    }
}

// A data file as the tracker writes it, with values in any of the notations a file may use.
std::string wellFormedFile(std::mt19937& random, int rows) {
    std::string text = std::to_string(rows) + "\r\n";
    char value[64];
    for (int r = 0; r < rows; ++r) {
        text += std::to_string(static_cast<int>(random() % 5000)) + "\t";
        for (int j = 0; j < kParameterCount; ++j) {
            const double v = std::uniform_real_distribution<double>(0.0, 300.0)(random);
            // The notations are two decimals, nine significant digits, hexadecimal, exponent and
            // whole number. The separators differ as well: a value written with %e ends in a
            // newline, so a row may run over several lines.
            const char* formats[] = {"%.2f\t", "%.9g ", "%a\t", "%e\n", "%.0f\t"};
            std::snprintf(value, sizeof value, formats[random() % 5], v);
            text += value;
        }
        text += "\r\n";
    }
    return text;
}

void mutate(std::string& text, std::mt19937& random) {
    const auto& pieces = hostilePieces();
    // The position may equal the size, which lets an insertion land at the very end. insert and
    // erase accept that position, but overwriting a byte needs an existing one, hence the check in
    // case 2.
    const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
    switch (random() % 5) {
    case 0:
        text.insert(at, pieces[random() % pieces.size()]);
        break;
    case 1:
        text.erase(at, random() % 6);
        break;
    case 2:
        if (at < text.size())
            text[at] = static_cast<char>(random() % 256);
        break;
    case 3:
        text.resize(at);
        break;
    default:
        text.insert(at, separators()[random() % separators().size()]);
        break;
    }
}

TEST(ReadMotilityFile, AgreesWithTheStdioReaderOnHostileValues) {
    TempDir dir;
    const std::string path = dir.file("sample.dat");
    const std::string row = "1\t2\t3\t4\t5\t6\t7\t8";
    for (const std::string& piece : hostilePieces()) {
        SCOPED_TRACE(testing::PrintToString(piece));
        // The same piece is put in every role a number can have, since the count, the labels and
        // the values may each be refused for different reasons. The fourth file ends right after
        // the piece, so end of file closes the number there.
        const std::vector<std::string> files = {
            piece + "\r\n3\t" + row + "\r\n",                 // as the count
            "1\r\n" + piece + "\t" + row + "\r\n",            // as the label
            "1\r\n3\t" + piece + "\t2\t3\t4\t5\t6\t7\t8\r\n", // as a value
            "1\r\n3\t1\t2\t3\t4\t5\t6\t7\t" + piece,          // as the very last value
            "1\r\n3\t1\t2\t3\t4\t5\t6\t7\t" + piece + "\r\n",
            "2\r\n3\t" + row + "\r\n" + piece + "\t" + row, // as the second label
        };
        for (const std::string& file : files) {
            ASSERT_TRUE(writeFile(path, file));
            expectSameFileRead(path);
        }
    }
}

TEST(ReadMotilityFile, AgreesWithTheStdioReaderOnDamagedFiles) {
    TempDir dir;
    const std::string path = dir.file("sample.dat");
    std::mt19937 random(1312);
    int loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text = wellFormedFile(random, 1 + static_cast<int>(random() % 6));
        // Between 0 and 3 changes are made, so about a quarter of the files, some 750 of 3000,
        // stay as they were written.
        const int mutations = static_cast<int>(random() % 4);
        for (int m = 0; m < mutations; ++m)
            mutate(text, random);
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_TRUE(writeFile(path, text));
        expectSameFileRead(path);
        // HasFailure also sees the EXPECT checks in expectSameFileRead, which HasFatalFailure
        // would miss.
        if (HasFailure())
            return;
        loaded += readMotilityFile(path, kReferenceCellLimit).result == ReadResult::Ok;
    }
    // Both kinds of outcome were compared, not only refusals.
    EXPECT_GT(loaded, 300);
    // Together the bounds ask for at least 301 files that load and at least 101 that are refused.
    // A change to the seed, the pieces or mutate shifts this count.
    EXPECT_LT(loaded, 2900);
}

TEST(ReadMotilityFile, AgreesWithTheStdioReaderOnALargeFile) {
    TempDir dir;
    const std::string path = dir.file("large.dat");
    std::mt19937 random(60000);
    ASSERT_TRUE(writeFile(path, wellFormedFile(random, kTestCellLimit)));
    expectSameFileRead(path);
    // Agreement alone would also hold if both readers refused the file. This makes sure that a
    // file of exactly kTestCellLimit rows is accepted.
    ASSERT_EQ(readMotilityFile(path, kTestCellLimit).result, ReadResult::Ok);
}

// A data file that an earlier version saved in a locale with a decimal comma loads with the
// values it holds, as the same file with points does.
TEST(ReadMotilityFile, LoadsAFileWrittenWithDecimalCommas) {
    TempDir dir;
    const std::string comma = dir.file("comma.dat");
    const std::string point = dir.file("point.dat");
    ASSERT_TRUE(writeFile(comma,
                          "2\r\n1\t52,31\t40,07\t35,12\t67,14\t87,65\t76,60\t2,18\t8,33\t\r\n"
                          "4\t0,00\t0,00\t0,00\t0,00\t0,00\t0,00\t0,00\t0,00\t\r\n"));
    ASSERT_TRUE(writeFile(point,
                          "2\r\n1\t52.31\t40.07\t35.12\t67.14\t87.65\t76.60\t2.18\t8.33\t\r\n"
                          "4\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t\r\n"));
    const SampleRead commaRead = readMotilityFile(comma, kReferenceCellLimit);
    const SampleRead pointRead = readMotilityFile(point, kReferenceCellLimit);
    ASSERT_EQ(commaRead.result, ReadResult::Ok);
    ASSERT_EQ(pointRead.result, ReadResult::Ok);
    EXPECT_EQ(commaRead.sample.trackIds, (std::vector<int>{1, 4}));
    // Fixed values are checked besides the comparison of the two files, which would still pass if
    // both were misread in the same way.
    EXPECT_EQ(commaRead.sample.values.at<float>(0, 0), 52.31f);
    EXPECT_EQ(commaRead.sample.values.at<float>(0, 7), 8.33f);
    EXPECT_TRUE(sameBits(commaRead.sample.values, pointRead.sample.values));
}

} // namespace
} // namespace subpop
