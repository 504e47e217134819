#pragma once

#include <string>

// Text that comes from outside the program (file names, the user's sample information) on
// its way into a file that a spreadsheet opens. The numbers the programs compute never pass
// through here.
namespace kestrin::common {

// A leading ' before text that a spreadsheet would take for a formula: text beginning with
// =, +, -, @, a tab or a carriage return, unless the whole text is a plain number ("-5",
// "+1.5e3"), which stays as it is.
std::string formulaGuarded(const std::string& text);

// formulaGuarded, then csvField: one CSV field from outside text.
std::string csvTextField(const std::string& text);

enum class LineBreaks { Keep, ToSpaces };

// Outside text for a tab-separated file: every tab (and every carriage return) becomes a
// space, so that it cannot open a new cell; line feeds become spaces too, or stay with
// LineBreaks::Keep, and then each line that a break begins is guarded as a cell of its own.
// The text as a whole is guarded too.
std::string tabSeparatedText(const std::string& text, LineBreaks lineBreaks = LineBreaks::ToSpaces);

} // namespace kestrin::common
