/*
 * Runs the poppler command line tools on a PDF and turns their text output into numbers, words,
 * boxes and picture sizes. The queries share one helper that captures a command's standard output
 * in a temporary file and gives an empty string on failure, so a failed tool and a tool that
 * printed nothing look the same to the parsers. Rendering a page uses the same helper but takes
 * its result from the picture file the tool writes. The overlap check runs no tool: it works on
 * words already extracted.
 */
#include "pdf_pages.h"

#include "temp_dir.h"

#include <opencv2/imgcodecs.hpp>

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

namespace kestrin::testing {

namespace {

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the shell command with its standard output into a file; the output, or empty when the
// command does not exit with 0.
std::string outputOf(const std::string& command) {
    // The folder lives until the function returns; the output is read into the returned string
    // before the destructor removes it.
    TempDir dir;
    const std::string out = dir.file("out");
    const int status = std::system((command + " >" + quoted(out) + " 2>/dev/null").c_str());
    // The status is in the form wait gives, so it is taken apart with the wait macros: a command
    // ended by a signal has no exit code and counts as failed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return readFile(out);
}

std::string infoField(const std::string& pdf, const std::string& field) {
    std::istringstream lines(outputOf("pdfinfo " + quoted(pdf)));
    for (std::string line; std::getline(lines, line);) {
        // The field must start the line and includes its colon: for "Page size:" the search for
        // the value begins at character 10 and skips the padding, leaving "595 x 842 pts (A4)".
        if (line.rfind(field, 0) == 0) {
            const auto start = line.find_first_not_of(' ', field.size());
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

} // namespace

int pdfPageCount(const std::string& pdf) {
    const std::string pages = infoField(pdf, "Pages:");
    // An empty field is told apart first, since atoi would turn it into 0 pages instead of -1.
    return pages.empty() ? -1 : std::atoi(pages.c_str());
}

std::string pdfPageSize(const std::string& pdf) {
    return infoField(pdf, "Page size:");
}

std::vector<PdfImage> pdfImages(const std::string& pdf) {
    // After two header lines: page num type width height color comp bpc enc interp object ID
    // x-ppi y-ppi size ratio.
    std::istringstream lines(outputOf("pdfimages -list " + quoted(pdf)));
    std::vector<PdfImage> images;
    int header = 2;
    for (std::string line; std::getline(lines, line);) {
        if (header > 0) {
            --header;
            continue;
        }
        std::istringstream words(line);
        PdfImage image;
        int number = 0;
        std::string type;
        // A line that ends early or has no number where one is expected fails the extraction and
        // is skipped. The type test drops soft masks, which pdfimages lists as "smask" rows of
        // their own.
        if (words >> image.page >> number >> type >> image.width >> image.height && type == "image")
            images.push_back(image);
    }
    return images;
}

std::vector<PdfWord> pdfWords(const std::string& pdf, int page) {
    // Lines of the form <word xMin="1.0" yMin="2.0" xMax="3.0" yMax="4.0">text</word>.
    const std::string number = std::to_string(page);
    std::istringstream lines(outputOf("pdftotext -bbox -f " + number + " -l " + number +
                                      " -enc UTF-8 " + quoted(pdf) + " -"));
    std::vector<PdfWord> words;
    // Reads the number after name=" and stops at the closing quote; an attribute that is not there
    // gives 0.
    const auto field = [](const std::string& line, const char* name) {
        const std::string key = std::string(name) + "=\"";
        const auto at = line.find(key);
        return at == std::string::npos ? 0.0 : std::atof(line.c_str() + at + key.size());
    };
    for (std::string line; std::getline(lines, line);) {
        const auto open = line.find("<word ");
        if (open == std::string::npos)
            continue;
        // Searching from the tag's own position skips anything before it on the line. Only the
        // text between the tag's '>' and "</word>" is kept, as pdftotext wrote it.
        const auto start = line.find('>', open);
        const auto end = line.find("</word>", start);
        if (start == std::string::npos || end == std::string::npos)
            continue;
        words.push_back({line.substr(start + 1, end - start - 1), field(line, "xMin"),
                         field(line, "yMin"), field(line, "xMax"), field(line, "yMax")});
    }
    return words;
}

std::vector<std::string> overprintedWords(const std::vector<PdfWord>& words, double slack) {
    std::vector<std::string> found;
    // j starts after i, so a pair is compared once and a word is not compared with itself.
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t j = i + 1; j < words.size(); ++j) {
            const PdfWord& a = words[i];
            const PdfWord& b = words[j];
            // Boxes overlap only when all four comparisons hold. With slack 0.25, spans 10 to 20
            // and 19.9 to 30 do not count, because 19.9 is not below 19.75; a second span starting
            // at 19 would.
            if (a.xMin < b.xMax - slack && b.xMin < a.xMax - slack && a.yMin < b.yMax - slack &&
                b.yMin < a.yMax - slack) {
                std::ostringstream line;
                line << '"' << a.text << "\" at " << a.xMin << "," << a.yMin << " over \"" << b.text
                     << "\" at " << b.xMin << "," << b.yMin;
                found.push_back(line.str());
            }
        }
    return found;
}

std::string pdfText(const std::string& pdf) {
    const std::string raw = outputOf("pdftotext -raw -enc UTF-8 " + quoted(pdf) + " -");
    std::string text;
    // A space is added only after a character that is not one, so leading white space vanishes and
    // a trailing run leaves one space: "\n A \f B\n" becomes "A B ".
    for (const char c : raw) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        if (!space)
            text += c;
        else if (!text.empty() && text.back() != ' ')
            text += ' ';
    }
    return text;
}

cv::Mat pdfPageImage(const std::string& pdf, int dpi) {
    TempDir dir;
    const std::string stem = dir.file("page");
    // pdftoppm adds ".png" to the stem itself. The helper's result is not used, as nothing useful
    // goes to standard output; the picture's existence decides.
    outputOf("pdftoppm -png -singlefile -f 1 -r " + std::to_string(dpi) + " " + quoted(pdf) + " " +
             quoted(stem));
    if (!fileExists(stem + ".png"))
        return {};
    return cv::imread(stem + ".png", cv::IMREAD_COLOR);
}

} // namespace kestrin::testing
