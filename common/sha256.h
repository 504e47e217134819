#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kestrin::common {

// SHA-256 of a stream of bytes given in pieces of any size.
class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t size);
    // The digest of everything given so far; the object then starts afresh.
    std::array<std::uint8_t, 32> finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockSize_ = 0;
    std::uint64_t totalBytes_ = 0;
};

// The digest as 64 lower-case hexadecimal digits.
std::string hexDigest(const std::array<std::uint8_t, 32>& digest);

std::string sha256Hex(const std::string& bytes);

// The digest and size of a file's content, read in pieces; empty when the file cannot be
// opened or read to its end.
struct FileDigest {
    std::string sha256; // hexadecimal
    std::uintmax_t size = 0;
};
std::optional<FileDigest> sha256OfFile(const std::string& path);

} // namespace kestrin::common
