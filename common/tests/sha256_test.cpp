/*
 * Compares SHA-256 digests with known values for whole messages, for messages fed in pieces and
 * for a file. sha256Hex takes the message at once, while a Sha256 object takes update() calls and
 * gives its digest at finish(). sha256OfFile returns size and digest together, or nothing when the
 * file cannot be read.
 */
#include "sha256.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

namespace kestrin::common {
namespace {

// The examples of FIPS 180-2 (appendix B), the empty message and the padding's edges.
TEST(Sha256, DigestsOfTheStandardExamples) {
    struct Case {
        std::string message, digest;
    };
    // Padding adds one marker byte and an eight-byte length to blocks of 64 bytes. 55 + 1 + 8 = 64
    // just fits one block, 56 needs a second, and 119 = 64 + 55 just fills two.
    const Case cases[] = {
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // Lengths at the edges of the padding: the length field fits the last block or needs
        // another one (digests of GNU coreutils' sha256sum).
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    };
    for (const Case& c : cases) {
        // Shortened, so that a failure does not print a million letters.
        SCOPED_TRACE(c.message.substr(0, 20));
        EXPECT_EQ(sha256Hex(c.message), c.digest);
    }
}

// Splitting the input must not change the result, because bytes that do not fill a block have to
// wait for the next update().
TEST(Sha256, PiecesOfEverySizeGiveTheDigestOfTheWhole) {
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    // The message has 56 bytes: pieces of 3 end with one of 2, pieces of 55 leave a single byte,
    // and sizes from 56 up pass it all in one call.
    for (const std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u}) {
        SCOPED_TRACE(piece);
        Sha256 hash;
        for (std::size_t i = 0; i < message.size(); i += piece)
            hash.update(message.data() + i, std::min(piece, message.size() - i));
        EXPECT_EQ(hexDigest(hash.finish()),
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
        // The object starts afresh after finish().
        hash.update("abc", 3);
        EXPECT_EQ(hexDigest(hash.finish()),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

TEST(Sha256, FileLargerThanOneReadAndAFileThatCannotBeRead) {
    testing::TempDir dir;
    ASSERT_TRUE(testing::writeFile(dir.file("a"), std::string(3000000, 'a')));
    const std::optional<FileDigest> digest = sha256OfFile(dir.file("a"));
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->size, 3000000u);
    EXPECT_EQ(digest->sha256, "2a152c894398719c0570f83fac34ac03a0f6e8e474b995c2403aa5434f7b9dd4");
    // A missing file gives no digest at all, which keeps it distinct from an empty file, whose
    // digest is a valid one.
    EXPECT_FALSE(sha256OfFile(dir.file("missing")));
    EXPECT_FALSE(sha256OfFile(dir.path())); // a folder opens but cannot be read
}

} // namespace
} // namespace kestrin::common
