#pragma once

#include "sample_report.h"

#include <string>

// The sample report drawn on one A4 page of a PDF. Drawing needs the toolkit's fonts: a
// program without a window makes a PrintingSession first.
namespace kestrin {

// A rectangle on the page in points (1/72 inch) from its top left corner.
struct PageBox {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

// Where each part of the report lies on the A4 page (595 x 842 points).
struct SampleReportLayout {
    PageBox title;
    PageBox sample;
    PageBox settings;
    PageBox pathMap;
    PageBox totals;
    PageBox classes;
    PageBox who;
    PageBox vcl;
    PageBox scatter;
    PageBox provenance;
};
const SampleReportLayout& sampleReportLayout();

// The bytes of the PDF.
std::string sampleReportPdf(const SampleReportPage& page);

// Draws the page and writes it to `path` whole or not at all (a temporary file beside it,
// renamed over the old one). Empty when written; otherwise a sentence saying what failed.
std::string writeSampleReport(const SampleReportPage& page, const std::string& path);

} // namespace kestrin
