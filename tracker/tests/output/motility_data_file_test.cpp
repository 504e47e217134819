/*
 * Pins down the text that formatMotilityData makes from parameter rows and what writeMotilityData
 * leaves on disk. The text begins with the number of tracks, followed by a tab-separated line per
 * row with the label as a whole number and eight values to two decimals. The formatting tests
 * compare literal bytes, while the writer test takes the formatter's result as the expected
 * content.
 */
#include "motility_data_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// The row starts zeroed, so parameters left out are 0. Up to eight fit, at indexes 3 to 10.
TrackParameterRow row(float label, std::initializer_list<float> parameters) {
    TrackParameterRow r{};
    r[0] = label;
    r[1] = 2; // first and last frame are not written
    r[2] = 30;
    std::size_t i = 3;
    for (const float p : parameters)
        r[i++] = p;
    return r;
}

TEST(MotilityDataFile, TwoTrackExampleByteForByte) {
    const std::vector<TrackParameterRow> rows{
        row(1, {52.31f, 40.07f, 35.12f, 67.14f, 87.65f, 76.60f, 2.18f, 8.33f}),
        row(4, {0, 0, 0, 0, 0, 0, 0, 0})};
    EXPECT_EQ(formatMotilityData(rows),
              "2\r\n"
              "1\t52.31\t40.07\t35.12\t67.14\t87.65\t76.60\t2.18\t8.33\t\r\n"
              "4\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t\r\n");
}

TEST(MotilityDataFile, RoundsTheFloatWidenedToDouble) {
    // 2.675f is 2.67499995..., 8.335f is 8.33500004..., 0.005f is 0.00499999989..., and
    // 0.125f is exact, so the C formatting rounds it half to even.
    const std::vector<TrackParameterRow> rows{
        row(7, {0.004f, 2.675f, 8.335f, 100.0f, 99.999f, 0.005f, 1234.5f, 0.125f})};
    EXPECT_EQ(formatMotilityData(rows),
              "1\r\n7\t0.00\t2.67\t8.34\t100.00\t100.00\t0.00\t1234.50\t0.12\t\r\n");
}

TEST(MotilityDataFile, NoTracksIsTheSingleLineZero) {
    EXPECT_EQ(formatMotilityData({}), "0\r\n");
}

TEST(MotilityDataFile, LabelsKeepTheirGapsAfterADeletion) {
    // 37 tracks labelled 1, 2, 4, 5, ..., 38: track 3 was deleted.
    std::vector<TrackParameterRow> rows;
    for (int label = 1; label <= 38; ++label)
        if (label != 3)
            rows.push_back(row(static_cast<float>(label), {10.5f, 0, 0, 0, 0, 0, 0, 0}));
    const std::string text = formatMotilityData(rows);

    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each step skips the two bytes of CR LF, so `start` ends at the text's size if nothing
    // follows the last pair.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()); // the last line ends with CR LF too
    ASSERT_EQ(lines.size(), 38u);
    EXPECT_EQ(lines[0], "37");
    EXPECT_EQ(lines[2], "2\t10.50\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t");
    EXPECT_EQ(lines[3], "4\t10.50\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t0.00\t");
    EXPECT_EQ(lines[37].substr(0, 3), "38\t");
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1); // no bare LF anywhere
}

TEST(MotilityDataFile, WriterStoresTheBytesUnderANonAsciiName) {
    testing::TempDir dir;
    const std::string path = dir.file("muestra ñandú 1.aviMotilityData.dat");
    // The old content must be gone afterwards: a writer that appended would fail the comparison
    // below.
    ASSERT_TRUE(testing::writeFile(path, "an earlier, longer analysis\r\n"));
    const std::vector<TrackParameterRow> rows{row(3, {75.0f, 60, 50, 66.67f, 83.33f, 80, 1, 5})};
    ASSERT_TRUE(writeMotilityData(path, rows));
    EXPECT_EQ(testing::readFile(path), formatMotilityData(rows));
}

TEST(MotilityDataFile, WriterReportsAFolderThatIsARegularFile) {
    testing::TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("video.avi"), "not a folder"));
    // An empty list is valid content, so the failure comes from the path, which leads through a
    // regular file.
    EXPECT_FALSE(writeMotilityData(dir.file("video.avi/s.aviMotilityData.dat"), {}));
}

} // namespace
} // namespace kestrin
