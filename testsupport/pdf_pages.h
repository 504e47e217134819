#pragma once

#include <opencv2/core.hpp>

#include <string>
#include <vector>

// A PDF as the poppler tools see it: its page count, its text and a page rendered as pixels.
namespace kestrin::testing {

// The "Pages:" value of pdfinfo; -1 when pdfinfo fails or does not say.
int pdfPageCount(const std::string& pdf);
// The "Page size:" line of pdfinfo, "595 x 842 pts (A4)"; empty when pdfinfo fails.
std::string pdfPageSize(const std::string& pdf);
// pdftotext of the whole document in the order it was drawn, UTF-8, every run of white space
// (a line wrapped on the page, say) one space; empty when it fails.
std::string pdfText(const std::string& pdf);
// A word as pdftotext -bbox places it: its text and box in points from the page's top left.
struct PdfWord {
    std::string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
// Every word of the first page; empty when pdftotext fails.
std::vector<PdfWord> pdfWords(const std::string& pdf);
// The first page rendered by pdftoppm at `dpi`, BGR; empty when it fails.
cv::Mat pdfPageImage(const std::string& pdf, int dpi);

} // namespace kestrin::testing
