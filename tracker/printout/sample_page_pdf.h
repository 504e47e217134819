#pragma once

#include "sample_page.h"

#include <string>

// The pooled sample's page drawn on A4 as a PDF (Qt Gui; a program without a window makes a
// PrintingSession first).
namespace kestrin::batch {

std::string samplePagePdf(const SamplePage& page);

// Draws the page and writes it to `path` whole or not at all. Empty when written; otherwise
// a sentence saying what failed.
std::string writeSamplePage(const SamplePage& page, const std::string& path);

} // namespace kestrin::batch
