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
// Every word of page `page` (1 for the first); empty when pdftotext fails.
std::vector<PdfWord> pdfWords(const std::string& pdf, int page = 1);
// Every pair of words whose boxes overlap by more than `slack` points each way (a box holds
// the font's line gap, so neighbours may touch), one line each: "\"a\" at x,y over \"b\"
// at x,y". Empty when no word is drawn over another.
std::vector<std::string> overprintedWords(const std::vector<PdfWord>& words, double slack = 0.25);
// A picture drawn in the PDF as pdfimages lists it: its page and size in pixels.
struct PdfImage {
    int page = 0, width = 0, height = 0;
};
// Every picture of the PDF, in the order drawn (soft masks left out); empty when pdfimages
// fails.
std::vector<PdfImage> pdfImages(const std::string& pdf);
// The first page rendered by pdftoppm at `dpi`, BGR; empty when it fails.
cv::Mat pdfPageImage(const std::string& pdf, int dpi);

} // namespace kestrin::testing
