/*
 * Writes report pages to PDF files and checks the files themselves: page count and size, extracted
 * text, word positions, rendered pixels and what is left in the folder. Each test first calls
 * session(), then builds a page, passes it to writeSampleReport with a path in its own TempDir and
 * reads the result back. The pixel test renders at 72 dpi, so that the boxes of
 * sampleReportLayout() can be used directly as pixel coordinates.
 */
#include "sample_report_pdf.h"

#include "pdf_pages.h"
#include "printing_session.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace kestrin {
namespace {

using testing::TempDir;

// The function-local static is built at the first call and then shared by the tests of this
// process, so a test run alone through a filter gets its session as well.
PrintingSession& session() {
    static PrintingSession printing;
    return printing;
}

// A page given value by value: four classes with different counts, a path map of grey cells
// with one red and one blue path.
SampleReportPage handMadePage() {
    SampleReportPage page;
    page.title = "Motility report: handmade.avi";
    page.sample = {"Video: /data/handmade.avi", "Sample information: donor 17"};
    page.settings = {"Measurement method: precise"};
    page.totals = {"Tracks: 14", "Concentration: 12.3456 M/mL",
                   "95 % interval: 6.7494 to 20.7142 M/mL"};
    page.warnings = {"Only 14 cells were assessed."};
    page.provenance = "kestrin-track 9.9.9 (commit abc), input SHA-256 0123abcd";
    // Mat takes rows before columns, so the map is 320 wide and 240 high; its colours are in BGR
    // order.
    page.pathMap = cv::Mat(240, 320, CV_8UC3, cv::Scalar(40, 40, 40));
    for (int i = 0; i < 6; ++i)
        cv::circle(page.pathMap, {40 + 45 * i, 60}, 6, cv::Scalar(200, 200, 200), cv::FILLED);
    // Red goes first and blue second: they cross at (160, 160), where blue covers red. Both stay
    // visible over most of their length, which the pixel counts of the path map need.
    cv::line(page.pathMap, {20, 200}, {300, 120}, cv::Scalar(0, 0, 255), 6);
    cv::line(page.pathMap, {20, 100}, {300, 220}, cv::Scalar(255, 0, 0), 6);
    const MotilityClass classes[] = {MotilityClass::Static, MotilityClass::Low, MotilityClass::Mid,
                                     MotilityClass::Rapid};
    // The counts add up to the 14 tracks named in the totals, and the largest, 5, is the value
    // given to axisFor below.
    const int counts[] = {2, 5, 4, 3};
    page.classes.title = "Classes (VCL)";
    for (int i = 0; i < 4; ++i)
        page.classes.bars.push_back(
            {displayName(classes[i]), counts[i], "x %", classColour(classes[i])});
    page.classes.axis = axisFor(5, "tracks", 5, true);
    page.who.title = "WHO categories (1-s progression)";
    // The percentages are shares of the 14 tracks: 6 / 14 = 42.86 % and 2 / 14 = 14.29 %.
    // Non-progressive has no bar here; the colour test relies on that when it expects none of its
    // pixels.
    page.who.bars = {{"Rapid progressive", 6, "42.86 %", whoColour(WhoCategory::RapidProgressive)},
                     {"Immotile", 2, "14.29 %", whoColour(WhoCategory::Immotile)}};
    page.who.axis = axisFor(6, "tracks", 5, true);
    page.vcl = histogramOf({0, 0, 12, 30, 31, 55, 80, 81, 82, 95, 99, 101, 120, 140}, "VCL", "VCL");
    page.scatter.title = "VSL against VCL";
    page.scatter.xAxis = axisFor(140, "VCL");
    page.scatter.yAxis = axisFor(140, "VSL");
    page.scatter.points = {{120, 60, classColour(MotilityClass::Rapid)},
                           {30, 10, classColour(MotilityClass::Low)}};
    return page;
}

// The pixels of a box of the layout in a page rendered at 72 dpi (one pixel a point).
cv::Mat boxIn(const cv::Mat& page, const PageBox& box) {
    // The casts drop fractions of a point, so an edge can lie up to a pixel off.
    const cv::Rect r(static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.width),
                     static_cast<int>(box.height));
    // Clipping to the page is needed because OpenCV throws on a region that reaches outside the
    // image. The result shares its pixels with `page` instead of copying them.
    return page(r & cv::Rect(0, 0, page.cols, page.rows));
}

// Counts the pixels whose channels all lie within `tolerance` of the colour, both ends included:
// 40 with tolerance 8 accepts 32 to 48.
int pixelsNear(const cv::Mat& bgr, const cv::Scalar& colour, int tolerance) {
    cv::Mat mask;
    cv::inRange(bgr, colour - cv::Scalar::all(tolerance), colour + cv::Scalar::all(tolerance),
                mask);
    return cv::countNonZero(mask);
}

// OpenCV keeps blue first, so red and blue change places.
cv::Scalar bgrOf(const Rgb& c) {
    return cv::Scalar(c.blue, c.green, c.red);
}

TEST(SampleReportPdf, OneA4PageWithTheTextsOfThePage) {
    session();
    TempDir dir;
    const std::string path = dir.file("handmade.aviReport.pdf");
    ASSERT_EQ(writeSampleReport(handMadePage(), path), "");
    EXPECT_EQ(testing::pdfPageCount(path), 1);
    // A4 is 595.28 by 841.89 points. rfind at position 0 only tests the start of the string, so
    // decimals after 595 are accepted.
    EXPECT_EQ(testing::pdfPageSize(path).rfind("595", 0), 0u) << testing::pdfPageSize(path);
    EXPECT_NE(testing::pdfPageSize(path).find("842"), std::string::npos);
    const std::string text = testing::pdfText(path);
    for (const char* expected :
         {"Motility report: handmade.avi", "Sample information: donor 17",
          "Measurement method: precise", "Concentration: 12.3456 M/mL",
          "95 % interval: 6.7494 to 20.7142 M/mL", "Only 14 cells were assessed.",
          "input SHA-256 0123abcd", "Rapid progressive", "42.86 %", "Warnings"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Nothing but the report is left in the folder.
    EXPECT_EQ(testing::folderEntries(dir.path()),
              std::vector<std::string>{"handmade.aviReport.pdf"});
}

// Labels too long for their bar's slot at the chart's size (three lines, a word wider than the
// slot) are drawn smaller: no word of the page covers another, whatever font stands in for
// the page's own.
TEST(SampleReportPdf, NoWordIsDrawnOverAnother) {
    session();
    TempDir dir;
    const std::string path = dir.file("long.aviReport.pdf");
    SampleReportPage page = handMadePage();
    // Four bars make the slots narrow, and the two longest labels have three words. The counts
    // again total 14 (3 / 14 = 21.43 %), and 6 remains the largest, so the axis from
    // handMadePage() still fits.
    page.who.bars = {
        {"Rapid progressive motility", 6, "42.86 %", whoColour(WhoCategory::RapidProgressive)},
        {"Slow progressive motility", 3, "21.43 %", whoColour(WhoCategory::SlowProgressive)},
        {"Non-progressive", 3, "21.43 %", whoColour(WhoCategory::NonProgressive)},
        {"Immotile", 2, "14.29 %", whoColour(WhoCategory::Immotile)}};
    ASSERT_EQ(writeSampleReport(page, path), "");
    const std::vector<testing::PdfWord> words = testing::pdfWords(path);
    // Without this check, a text extraction that found almost nothing would let the loop below
    // pass.
    ASSERT_GT(words.size(), 50u);
    for (const std::string& overprint : testing::overprintedWords(words))
        ADD_FAILURE() << overprint;
}

TEST(SampleReportPdf, BarsShowTheirColoursAndThePathMapItsPaths) {
    session();
    TempDir dir;
    const std::string path = dir.file("r.pdf");
    ASSERT_EQ(writeSampleReport(handMadePage(), path), "");
    const cv::Mat page = testing::pdfPageImage(path, 72);
    ASSERT_FALSE(page.empty());
    // The boxes only match the pixels if the page is about 595 pixels wide, so a wrong scale stops
    // the test here.
    ASSERT_NEAR(page.cols, 595, 1);
    const SampleReportLayout& at = sampleReportLayout();
    // The smallest bar, Static with 2 of 5, covers about 32 by 60 points, or some 1900 pixels; the
    // limit of 300 leaves ample room for edges and outlines.
    const cv::Mat classes = boxIn(page, at.classes);
    // Bar areas in points: 0.6 of a slot of ~54 points wide, count / 5 of ~150 points high.
    for (const MotilityClass c :
         {MotilityClass::Static, MotilityClass::Low, MotilityClass::Mid, MotilityClass::Rapid})
        EXPECT_GT(pixelsNear(classes, bgrOf(classColour(c)), 3), 300) << displayName(c);
    // The WHO chart has no bar of the non-progressive colour, the class chart none of WHO's.
    const cv::Mat who = boxIn(page, at.who);
    EXPECT_GT(pixelsNear(who, bgrOf(whoColour(WhoCategory::RapidProgressive)), 3), 300);
    // The zero counts hold only while no other colour drawn in that box comes within 3 of the one
    // sought, which matters when a palette changes.
    EXPECT_EQ(pixelsNear(who, bgrOf(whoColour(WhoCategory::NonProgressive)), 3), 0);
    EXPECT_EQ(pixelsNear(classes, bgrOf(whoColour(WhoCategory::RapidProgressive)), 3), 0);

    const cv::Mat map = boxIn(page, at.pathMap);
    // The wide tolerance admits line pixels blended with their surroundings. The dark background
    // still cannot count as red, since its red value of 40 is far below the 215 required.
    EXPECT_GT(pixelsNear(map, cv::Scalar(0, 0, 255), 40), 100);
    EXPECT_GT(pixelsNear(map, cv::Scalar(255, 0, 0), 40), 100);
    EXPECT_GT(pixelsNear(map, cv::Scalar(40, 40, 40), 8), 5000); // the frame's background
    // The histogram and the scatter plot have something drawn in them beyond white.
    for (const PageBox* box : {&at.vcl, &at.scatter}) {
        cv::Mat grey;
        cv::cvtColor(boxIn(page, *box), grey, cv::COLOR_BGR2GRAY);
        // White paper is 255 and stays out; only pixels darker than 200 count as drawn.
        EXPECT_GT(cv::countNonZero(grey < 200), 200);
    }
}

TEST(SampleReportPdf, AnEmptySampleSaysNoTracksInItsPlots) {
    session();
    SampleReportPage page;
    page.title = "Motility report: empty.avi";
    page.totals = {"Tracks: 0", "95 % interval: NA M/mL"};
    page.vcl = histogramOf({}, "VCL", "VCL");
    page.scatter.emptyText = "No tracks";
    page.classes.bars = {{"Static", 0, "NA", classColour(MotilityClass::Static)}};
    TempDir dir;
    const std::string path = dir.file("e.pdf");
    ASSERT_EQ(writeSampleReport(page, path), "");
    EXPECT_EQ(testing::pdfPageCount(path), 1);
    const std::string text = testing::pdfText(path);
    EXPECT_NE(text.find("No tracks"), std::string::npos) << text;
    // The test sets no path map and never supplies this text, so the report code has to provide
    // it.
    EXPECT_NE(text.find("No frame"), std::string::npos) << text;
    EXPECT_NE(text.find("95 % interval: NA M/mL"), std::string::npos) << text;
}

TEST(SampleReportPdf, AFolderThatCannotTakeTheFileGivesAMessageAndLeavesNoFile) {
    session();
    TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("plain"), "a file, not a folder"));
    // The parent of this path is a regular file and that of the next does not exist. Both fail
    // even for root, which a read-only folder would not ensure.
    const std::string inFile = dir.file("plain") + "/r.pdf";
    const std::string missing = dir.file("missing") + "/r.pdf";
    for (const std::string& path : {inFile, missing}) {
        const std::string error = writeSampleReport(handMadePage(), path);
        EXPECT_NE(error.find("cannot be written to " + path), std::string::npos) << error;
        EXPECT_FALSE(testing::fileExists(path));
    }
    // This also shows that the missing folder was not created and that no partial file stayed
    // behind.
    EXPECT_EQ(testing::folderEntries(dir.path()), std::vector<std::string>{"plain"});
}

TEST(SampleReportPdf, AnEarlierReportIsReplacedWhole) {
    session();
    TempDir dir;
    const std::string path = dir.file("r.pdf");
    ASSERT_TRUE(testing::writeFile(path, "old"));
    ASSERT_EQ(writeSampleReport(handMadePage(), path), "");
    // The file must now begin with the PDF signature, so the old bytes are gone from its start;
    // the page count then shows that the rest can be read.
    EXPECT_EQ(testing::readFile(path).rfind("%PDF-", 0), 0u);
    EXPECT_EQ(testing::pdfPageCount(path), 1);
}

} // namespace
} // namespace kestrin
