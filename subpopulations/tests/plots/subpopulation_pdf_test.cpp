#include "analyser_session.h"
#include "analysis_fixture.h"
#include "pdf_pages.h"
#include "subpopulation_pdf.h"
#include "temp_dir.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace subpop {
namespace {

using kestrin::testing::PdfWord;

// The small analysis with `tests` test samples of three cells each, two in cluster 0 and
// one in cluster 1: the report's sample table runs over several pages.
TestSide manyTests(int tests) {
    TestSide side;
    for (int t = 0; t < tests; ++t) {
        side.testSamples.push_back(testing::sampleOf("/data/test" + std::to_string(t) + ".dat",
                                                     {1, 2, 3}, {{40, 3}, {41, 3}, {90, 2}}));
        side.testCellLabel.push_back({0, 0, 1});
        side.testSummary.push_back({{0, 2, 66.6667f}, {1, 1, 33.3333f}});
    }
    side.testCount = tests;
    side.currentTest = tests - 1;
    return side;
}

// "T" and a number: a test sample's name in the report.
bool isTestSampleName(const std::string& word) {
    return word.size() >= 2 && word[0] == 'T' &&
           std::all_of(word.begin() + 1, word.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

class SubpopulationPdf : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "subpopulation_pdf";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
};

// On every page no word covers another (the bars' "100 %" stays clear of the heading above
// them), and every page that holds rows of the sample table starts them under its header.
TEST_F(SubpopulationPdf, NoOverprintAndTheSampleTableHeaderOnEveryPage) {
    kestrin::testing::TempDir dir;
    const std::string path = dir.file("report.pdf");
    Provenance provenance{"kestrin-subpop", "1.0", "abc", "2026-12-31", {}};
    const std::string bytes = subpopulationPdf(testing::smallAnalysis(), manyTests(80), provenance);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(kestrin::testing::writeFile(path, bytes));
    const int pages = kestrin::testing::pdfPageCount(path);
    ASSERT_GE(pages, 3);
    int pagesWithRows = 0;
    for (int page = 1; page <= pages; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const std::vector<PdfWord> words = kestrin::testing::pdfWords(path, page);
        for (const std::string& overprint : kestrin::testing::overprintedWords(words))
            ADD_FAILURE() << overprint;
        // A table row is a sample name followed on its line by its cell count "3".
        double firstRow = -1, header = -1;
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            const PdfWord& w = words[i];
            if (isTestSampleName(w.text) && words[i + 1].text == "3" &&
                std::abs(words[i + 1].yMin - w.yMin) < 1.0 && firstRow < 0)
                firstRow = w.yMin;
            if (w.text == "Sample" && words[i + 1].text == "Cells" && header < 0)
                header = w.yMin;
        }
        if (firstRow < 0)
            continue;
        ++pagesWithRows;
        EXPECT_GE(header, 0.0) << "rows without their header";
        EXPECT_LT(header, firstRow);
    }
    EXPECT_GE(pagesWithRows, 2);
}

// A reference sample of `cells` cells clustered by the session as the window does it.
AnalyserState clusteredSample(int cells) {
    Sample sample;
    sample.path = "/data/large.dat";
    sample.values = cv::Mat(cells, kParameterCount, CV_32F);
    for (int i = 0; i < cells; ++i) {
        sample.trackIds.push_back(i + 1);
        const bool rapid = i % 3 == 0;
        for (int j = 0; j < kParameterCount; ++j)
            sample.values.at<float>(i, j) =
                static_cast<float>((rapid ? 100.0 : 30.0) + 0.37 * i + 5.0 * j + (i * 7 % 11));
    }
    AnalyserSession session;
    session.addReference(std::move(sample), ParameterMask{}, 9999, {});
    return session.state();
}

// The dendrogram of 400 cells is drawn row by row, each row a picture as the files draw it,
// then the silhouette plot; the classic report has the one wide strip instead.
TEST_F(SubpopulationPdf, ALargeDendrogramIsDrawnInRows) {
    const AnalyserState state = clusteredSample(400);
    ASSERT_GE(state.clustering.clusterCount, 2);
    Provenance provenance{"kestrin-subpop", "1.0", "abc", "2026-12-31", {}};
    kestrin::testing::TempDir dir;
    struct Case {
        const char* name;
        PlotStyle style;
    };
    for (const Case& c :
         {Case{"readable", PlotStyle::Readable}, Case{"classic", PlotStyle::Classic}}) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".pdf");
        ASSERT_TRUE(
            kestrin::testing::writeFile(path, subpopulationPdf(state, {}, provenance, c.style)));
        std::vector<QImage> expected = dendrogramFileRows(state, c.style);
        expected.push_back(silhouetteFilePicture(state, c.style));
        if (c.style == PlotStyle::Readable) {
            ASSERT_GE(expected.size(), 4u);
        }
        const std::vector<kestrin::testing::PdfImage> images = kestrin::testing::pdfImages(path);
        ASSERT_EQ(images.size(), expected.size());
        for (size_t i = 0; i < images.size(); ++i) {
            EXPECT_EQ(images[i].width, expected[i].width()) << i;
            EXPECT_EQ(images[i].height, expected[i].height()) << i;
        }
        for (int page = 1; page <= kestrin::testing::pdfPageCount(path); ++page)
            for (const std::string& overprint :
                 kestrin::testing::overprintedWords(kestrin::testing::pdfWords(path, page)))
                ADD_FAILURE() << "page " << page << ": " << overprint;
    }
}

} // namespace
} // namespace subpop
