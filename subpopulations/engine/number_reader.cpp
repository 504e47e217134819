/*
 * Turns bytes from a descriptor into integers and floats through one buffer. Both read methods
 * skip white space, measure the run of number characters with at(), convert it in place and then
 * advance begin_. Positions are held as offsets from begin_, because a refill can move or
 * reallocate the bytes; a pointer into buffer_ is taken only after the run is measured.
 * readFiniteFloat leaves the decimal point's place in pointAt_ and pointLength_ for convertFloat.
 */
#include "number_reader.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include <locale.h>
#include <unistd.h>

namespace subpop {

namespace {

bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(int c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ASCII case folding; -1 (the end) stays -1.
int folded(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

bool isSign(int c) {
    return c == '-' || c == '+';
}

// isspace of the "C" locale.
bool isSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Created on the first call and kept until the process ends, so later conversions reuse it.
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

} // namespace

// A block size of 0 becomes 1, since doubling an empty buffer would never enlarge it.
NumberReader::NumberReader(int descriptor, std::size_t blockSize)
    : descriptor_(descriptor), buffer_(blockSize < 1 ? 1 : blockSize) {}

// Loops because one read may deliver fewer bytes than the offset needs; an interrupted read is
// simply tried again.
int NumberReader::refillFor(std::size_t offset) {
    while (begin_ + offset >= end_) {
        if (ended_)
            return -1;
        // Unread bytes slide to the front before any growth. bufferOffset_ gains what begin_
        // loses, so position() stays the same.
        if (begin_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
            bufferOffset_ += begin_;
            end_ -= begin_;
            begin_ = 0;
        }
        // With no free space, read would be asked for zero bytes and its 0 would pass for the end
        // of the file.
        if (end_ == buffer_.size())
            buffer_.resize(buffer_.size() * 2); // one number longer than the block
        const ssize_t got = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
        if (got > 0)
            end_ += static_cast<std::size_t>(got);
        else if (got == 0 || errno != EINTR)
            ended_ = true; // a read error ends the input, as it ends fscanf's
    }
    return static_cast<unsigned char>(buffer_[begin_ + offset]);
}

bool NumberReader::skipSpace() {
    int c = at(0);
    while (c >= 0 && isSpace(c)) {
        ++begin_;
        c = at(0);
    }
    return c >= 0;
}

std::size_t NumberReader::decimalPointAt(std::size_t offset) {
    const int c = at(offset);
    if (c == '.' || c == ',')
        return 1;
    return c == 0xd9 && at(offset + 1) == 0xab ? 2 : 0; // U+066B in UTF-8
}

bool NumberReader::readInteger(long long& value) {
    if (!skipSpace())
        return false;
    const bool sign = isSign(at(0));
    std::size_t length = sign ? 1 : 0;
    while (isDigit(at(length)))
        ++length;
    if (length == (sign ? 1u : 0u))
        return false;
    const char* text = buffer_.data() + begin_;
    // from_chars accepts a leading '-' but not a '+'.
    const char* first = text[0] == '+' ? text + 1 : text;
    // from_chars leaves value untouched when out of range, so the sign picks the limit.
    if (std::from_chars(first, text + length, value).ec == std::errc::result_out_of_range)
        value = text[0] == '-' ? std::numeric_limits<long long>::min()
                               : std::numeric_limits<long long>::max();
    begin_ += length;
    return true;
}

// The run of characters scanf's "%f" takes, from the read position: `length` of them form
// the number and leave the stream.
bool NumberReader::readFiniteFloat(float& value) {
    if (!skipSpace())
        return false;
    std::size_t length = 0;
    int c = at(0);
    const bool sign = isSign(c);
    if (sign) {
        c = at(++length);
        if (c < 0)
            return false;
    }
    if (folded(c) == 'n' || folded(c) == 'i')
        return false; // "nan" or "inf", or no number at all: never a finite value
    bool hexadecimal = false;
    bool gotDigit = false;
    if (c == '0') {
        c = at(++length);
        if (folded(c) == 'x') {
            hexadecimal = true;
            // gotDigit stays false after "0x", so an exponent mark counts only once a hexadecimal
            // digit has followed.
            c = at(++length);
        } else {
            gotDigit = true;
        }
    }
    const int exponentMark = hexadecimal ? 'p' : 'e';
    bool gotDot = false;
    bool gotExponent = false;
    bool afterExponentMark = false;
    pointLength_ = 0;
    for (;; c = at(++length)) {
        const bool wasAfterMark = afterExponentMark;
        afterExponentMark = false;
        if (isDigit(c) || (!gotExponent && hexadecimal && isHexDigit(c))) {
            gotDigit = true;
        } else if (wasAfterMark && isSign(c)) {
        } else if (gotDigit && !gotExponent && folded(c) == exponentMark) {
            // Setting gotDot too bars a point inside the exponent: "1e5.2" ends after "1e5".
            gotExponent = gotDot = afterExponentMark = true;
        } else {
            const std::size_t point = gotDot ? 0 : decimalPointAt(length);
            if (point == 0)
                break;
            gotDot = true;
            pointAt_ = length;
            pointLength_ = point;
            // The loop's own ++length covers the last byte of the point, so only a two-byte point
            // advances here.
            length += point - 1;
        }
    }
    // A run of just a sign or "0x" holds no number: "-0x" has length 3, equal to its prefix.
    const std::size_t prefix = (sign ? 1u : 0u) + (hexadecimal ? 2u : 0u);
    const bool converted =
        length != (sign ? 1u : 0u) && length != prefix && convertFloat(length, hexadecimal, value);
    begin_ += length;
    return converted && std::isfinite(value);
}

bool NumberReader::convertFloat(std::size_t length, bool hexadecimal, float& value) const {
    const char* run = buffer_.data() + begin_;
    std::string withPlainPoint;
    // "3,25" is converted from a copy reading "3.25". A two-byte point shrinks the run, hence the
    // new length.
    if (pointLength_ > 0 && run[pointAt_] != '.') {
        withPlainPoint.assign(run, length);
        withPlainPoint.replace(pointAt_, pointLength_, ".");
        run = withPlainPoint.data();
        length = withPlainPoint.size();
    }
    if (!hexadecimal) {
        const char* first = run[0] == '+' ? run + 1 : run;
        const std::from_chars_result result =
            std::from_chars(first, run + length, value, std::chars_format::general);
        // Success with only a prefix converted is enough, as for "1e+".
        if (result.ec == std::errc())
            return true;
        if (result.ec != std::errc::result_out_of_range)
            return false;
    }
    // Hexadecimal numbers and values beyond float's range: strtof itself in the "C" locale,
    // which gives what the C library gives for them (inf, a subnormal or zero).
    const std::string number(run, length);
    char* end = nullptr;
    value = strtof_l(number.c_str(), &end, cLocale());
    return end != number.c_str();
}

} // namespace subpop
