#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct evp_md_ctx_st; // OpenSSL's EVP_MD_CTX

namespace kestrin::common {

// SHA-256 of a stream of bytes given in pieces of any size, by OpenSSL's libcrypto (which uses
// the processor's SHA instructions where it has them).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, std::size_t size);
    // The digest of everything given so far; the object then starts afresh.
    std::array<std::uint8_t, 32> finish();

private:
    void start();

    evp_md_ctx_st* context_ = nullptr;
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
