#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace subpop {

// Reads white-space separated numbers from a file descriptor the way the C library's
// fscanf reads "%lld" and "%f" from a stream in the "C" locale, whatever the process's
// locale, but without stdio's per-character cost, and with three decimal points where the
// "C" locale knows only '.': ',' and the Arabic decimal separator U+066B as well, the points
// that earlier versions wrote in the locales that use them. So the reader reads what fscanf
// in the "C" locale reads from the text with each of those points written as '.':
//  - white space (isspace in the "C" locale) is skipped first; meeting the end there fails;
//  - then the longest run of characters that can still begin a number is taken: a sign,
//    digits, one decimal point, an exponent with its sign, "0x" and hexadecimal digits
//    (floats only). That run is consumed even where only a prefix of it converts, so "1e+"
//    reads as 1 and leaves the stream after the '+'; the first byte of U+066B without its
//    second is no point and ends the run;
//  - the run is converted as strtoll and strtof would convert it; a run that converts
//    nothing fails. An integer beyond long long's range gives its limit, as strtoll does.
// After a failed read the position is unspecified: callers stop at the first failure.
// The file is read in blocks, so what follows the last number asked for is never read.
class NumberReader {
public:
    // `descriptor` stays owned by the caller. `blockSize` is the size of each read(2).
    explicit NumberReader(int descriptor, std::size_t blockSize = std::size_t{1} << 16);

    bool readInteger(long long& value);
    // Also false for inf and nan, and for a value beyond float's range (strtof's inf).
    bool readFiniteFloat(float& value);

    // Bytes consumed so far: where fscanf would leave the stream after the same reads.
    long long position() const { return static_cast<long long>(bufferOffset_ + begin_); }

private:
    // The byte `offset` places after the read position, or -1 past the end of the file.
    int at(std::size_t offset) {
        return begin_ + offset < end_ ? static_cast<unsigned char>(buffer_[begin_ + offset])
                                      : refillFor(offset);
    }
    int refillFor(std::size_t offset);
    bool skipSpace();
    // The length of the decimal point at `offset` bytes after the read position; 0: none.
    std::size_t decimalPointAt(std::size_t offset);
    bool convertFloat(std::size_t length, bool hexadecimal, float& value) const;

    int descriptor_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;        // first unread byte in buffer_
    std::size_t end_ = 0;          // one past the last byte read into buffer_
    std::size_t bufferOffset_ = 0; // file offset of buffer_[0]
    bool ended_ = false;           // read(2) gave the end of the file or an error
    std::size_t pointAt_ = 0;      // of the run being converted: its decimal point's offset
    std::size_t pointLength_ = 0;  // and length, 0 for a run without a point
};

} // namespace subpop
