// The window's sample book: samples by folder and identity, a field analysed again taking its
// own place, the data kept from the first field, and the state shown of the pooled cells.
#include "sample_book.h"

#include <gtest/gtest.h>

namespace kestrin::batch {
namespace {

// Every track is static, so the class counts add up to the track count, and the mean cells per
// frame equals it too.
FieldCounts field(const std::string& name, int tracks) {
    FieldCounts f;
    f.name = name;
    f.summary.trackCount = tracks;
    f.summary.staticCount = tracks;
    f.meanCellsPerFrame = tracks;
    f.volume = 10;
    return f;
}

// The folder and the id together make the key: P1 in /a and P1 in /b are two samples. Dilution 7
// comes with a second field in /a and is dropped there, but is kept in /b, where it comes with the
// first.
TEST(SampleBook, SamplesAreKeptByFolderAndIdentityWithTheDataOfTheirFirstField) {
    SampleBook book;
    SampleData first;
    first.id = "P1";
    first.dilution = 2;
    book.add("/a", first, field("x.avi", 3));
    SampleData later;
    later.id = "P1";
    later.dilution = 7;
    book.add("/a", later, field("y.avi", 4));
    book.add("/b", later, field("x.avi", 5));
    EXPECT_EQ(book.samplesIn("/a"), std::vector<std::string>{"P1"});
    const BookSample* a = book.find("/a", "P1");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->data.dilution, 2.0);
    ASSERT_EQ(a->fields.size(), 2u);
    EXPECT_EQ(book.find("/b", "P1")->data.dilution, 7.0);
    EXPECT_EQ(book.find("/a", "P2"), nullptr);

    // The name x.avi is already held, so its counts go from 3 to 9 at index 0 and the size stays
    // 2. The pointer a is not fetched again, so the book must keep a sample in place through such
    // an add and through a removal.
    book.add("/a", later, field("x.avi", 9)); // analysed again
    ASSERT_EQ(a->fields.size(), 2u);
    EXPECT_EQ(a->fields[0].summary.trackCount, 9);
    // With two fields, index 2 is one past the end: the call reports false and removes nothing.
    EXPECT_FALSE(book.remove("/a", "P1", 2));
    EXPECT_TRUE(book.remove("/a", "P1", 0));
    ASSERT_EQ(a->fields.size(), 1u);
    EXPECT_EQ(a->fields[0].name, "y.avi");
}

TEST(SampleBook, TheStateNamesTheCellsOfEachFieldAndWhetherTheyAreEnough) {
    SampleData data;
    data.id = "P1";
    const struct {
        std::vector<int> tracks;
        std::string begins;
        bool enough;
    } cases[] = {
        {{20}, "P1: 1 field, 20 cells pooled. Only 20 cells were assessed", false},
        {{20, 30}, "P1: 2 fields, 50 cells pooled (20 and 30). Only 50", false},
        {{80, 70, 60}, "P1: 3 fields, 210 cells pooled (80, 70 and 60). Enough cells", true},
    };
    for (const auto& c : cases) {
        std::vector<FieldCounts> fields;
        for (const int n : c.tracks)
            fields.push_back(field("f" + std::to_string(fields.size()), n));
        const std::string text =
            sampleStateText(sampleResult(data, fields, whoSixthEditionLimits()));
        // Searching backwards from position 0 can match only at the start, so this checks a
        // prefix.
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text;
        EXPECT_EQ(text.find("200 or more") == std::string::npos, c.enough) << text;
    }
}

} // namespace
} // namespace kestrin::batch
