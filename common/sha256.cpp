/*
 * Keeps one OpenSSL digest context initialised from construction on, so bytes can be added at once
 * and a finished object can take the next message. The string and file helpers each put their
 * input through an object of their own and turn the 32 bytes into text. A libcrypto failure
 * throws, while a file that cannot be opened or read gives an empty optional.
 */
#include "sha256.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kestrin::common {
namespace {

constexpr std::size_t kFileBuffer = 1 << 20;

// unique_ptr skips its deleter for a null pointer, so a failed fopen() never reaches fclose().
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void digestFailed() {
    throw std::runtime_error("libcrypto cannot compute SHA-256");
}

} // namespace

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_ == nullptr)
        digestFailed();
    start();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(context_);
}

void Sha256::start() {
    if (EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1)
        digestFailed();
}

void Sha256::update(const void* data, std::size_t size) {
    if (size > 0 && EVP_DigestUpdate(context_, data, size) != 1)
        digestFailed();
}

std::array<std::uint8_t, 32> Sha256::finish() {
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_, digest.data(), &length) != 1 || length != digest.size())
        digestFailed();
    // A finalised context takes no more data until it is initialised again.
    start();
    return digest;
}

std::string hexDigest(const std::array<std::uint8_t, 32>& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (const std::uint8_t byte : digest) {
        // High half first: 0x3a gives '3', then 'a'.
        hex += digits[byte >> 4];
        hex += digits[byte & 0xf];
    }
    return hex;
}

std::string sha256Hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hexDigest(hash.finish());
}

std::optional<FileDigest> sha256OfFile(const std::string& path) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    Sha256 hash;
    FileDigest digest;
    std::vector<char> buffer(kFileBuffer);
    for (;;) {
        const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), file.get());
        hash.update(buffer.data(), read);
        digest.size += read;
        // A short read means the end or an error, and ferror() below tells which. A file of
        // exactly 1 MiB takes a second, empty read.
        if (read < buffer.size())
            break;
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    digest.sha256 = hexDigest(hash.finish());
    return digest;
}

} // namespace kestrin::common
