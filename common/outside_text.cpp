/*
 * Prepares outside text for spreadsheet cells by putting an apostrophe before whatever would be
 * read as a formula. The CSV and tab-separated paths both go through formulaGuarded, which lets
 * plain numbers pass unchanged.
 */
#include "outside_text.h"

#include "csv_field.h"

#include <cctype>

namespace kestrin::common {
namespace {

bool isDigit(char c) {
    // The cast matters: std::isdigit is undefined for negative values other than EOF, which a
    // signed char above 0x7F would give.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// An optional sign, digits with at most one decimal point among them, and an optional
// exponent: what a spreadsheet reads as a number and not as a formula.
bool isPlainNumber(const std::string& text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        if (isDigit(text[i]))
            digits = true;
        else if (text[i] == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponent = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == exponent)
            return false;
    }
    // Anything left over means it is no number: "-1-2" stops at the second '-', at index 2 of 4,
    // and so gets guarded.
    return i == text.size();
}

bool startsAFormula(char c) {
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

} // namespace

std::string formulaGuarded(const std::string& text) {
    if (text.empty() || !startsAFormula(text[0]) || isPlainNumber(text))
        return text;
    return "'" + text;
}

std::string csvTextField(const std::string& text) {
    // The guard goes first, so that the apostrophe is part of the text csvField receives.
    return csvField(formulaGuarded(text));
}

std::string tabSeparatedText(const std::string& text, LineBreaks lineBreaks) {
    std::string out;
    std::string line;
    const auto endLine = [&] { out += formulaGuarded(line); };
    for (const char c : text) {
        if (c == '\n' && lineBreaks == LineBreaks::Keep) {
            // The finished line is guarded before its break is written, and line is cleared so
            // that the next one is judged by its own first character.
            endLine();
            out += '\n';
            line.clear();
        } else if (c == '\t' || c == '\r' || c == '\n') {
            line += ' ';
        } else {
            line += c;
        }
    }
    // The last line has no break after it; with ToSpaces this is the single call, for the whole
    // text.
    endLine();
    return out;
}

} // namespace kestrin::common
