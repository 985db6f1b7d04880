// NonRandomPool's output is the AES-256 output-feedback keystream of the
// filled key and block: B1 = E(block), B2 = E(B1), ... computed here with
// OpenSSL.
#include "selftest/non_random_pool.h"

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "selftest/kat_vectors.h"
#include "selftest/openssl_reference.h"

namespace {

// blocks[0] is B1.
std::vector<Bytes> keystreamBlocks(size_t count) {
    const Bytes key(32, kNonRandomPoolFill);
    Bytes block(16, kNonRandomPoolFill);
    std::vector<Bytes> blocks;
    for (size_t i = 0; i < count; ++i) {
        block = reference::aes256Ecb(key, block);
        blocks.push_back(block);
    }
    return blocks;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes head(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

// Records every put with the channel it came on.
class ChannelRecorder : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    size_t Put2(const CryptoPP::byte* in, size_t length, int messageEnd, bool blocking) override {
        return ChannelPut2(CryptoPP::DEFAULT_CHANNEL, in, length, messageEnd, blocking);
    }
    size_t ChannelPut2(const std::string& channel, const CryptoPP::byte* in, size_t length, int, bool) override {
        puts.emplace_back(channel, Bytes(in, in + length));
        return 0;
    }
    Bytes joined() const {
        Bytes out;
        for (const auto& put : puts) out.insert(out.end(), put.second.begin(), put.second.end());
        return out;
    }
    std::vector<std::pair<std::string, Bytes>> puts;
};

TEST(NonRandomPool, RequestsFollowTheKeystream) {
    const std::vector<Bytes> b = keystreamBlocks(3);
    const struct {
        const char* what;
        std::vector<size_t> requests;
        std::vector<Bytes> expected;  // one per request
    } cases[] = {
        {"0 bytes put nothing and keep the block", {0, 16}, {{}, b[0]}},
        {"16 then 16", {16, 16}, {b[0], b[1]}},
        {"32 at once", {32}, {concat({b[0], b[1]})}},
        {"17 drops the rest of B2", {17, 16}, {concat({b[0], head(b[1], 1)}), b[2]}},
        {"a fresh pool starts again", {16}, {b[0]}},
    };
    for (const auto& c : cases) {
        NonRandomPool pool;
        for (size_t i = 0; i < c.requests.size(); ++i) {
            ChannelRecorder sink;
            pool.GenerateIntoBufferedTransformation(sink, CryptoPP::DEFAULT_CHANNEL, c.requests[i]);
            EXPECT_EQ(sink.joined(), c.expected[i]) << c.what << ", request " << i;
            if (c.requests[i] == 0) {
                EXPECT_TRUE(sink.puts.empty()) << c.what;
            }
        }
    }
}

TEST(NonRandomPool, CryptoPPDefaultsDrawFromTheKeystream) {
    const std::vector<Bytes> b = keystreamBlocks(2);
    NonRandomPool pool;
    Bytes five(5);
    pool.GenerateBlock(five.data(), five.size());
    EXPECT_EQ(five, head(b[0], 5));
    EXPECT_EQ(pool.GenerateByte(), b[1][0]);
}

TEST(NonRandomPool, EntropyIsIgnored) {
    const std::vector<Bytes> b = keystreamBlocks(1);
    NonRandomPool pool;
    EXPECT_FALSE(pool.CanIncorporateEntropy());
    const Bytes entropy(64, 0x3c);
    pool.IncorporateEntropy(entropy.data(), entropy.size());
    pool.IncorporateEntropy(nullptr, 0);
    Bytes out(16);
    pool.GenerateBlock(out.data(), out.size());
    EXPECT_EQ(out, b[0]);
}

TEST(NonRandomPool, BytesArriveOnTheNamedChannel) {
    const std::vector<Bytes> b = keystreamBlocks(3);
    NonRandomPool pool;
    ChannelRecorder sink;
    pool.GenerateIntoBufferedTransformation(sink, "AAD", 40);
    ASSERT_EQ(sink.puts.size(), 3u);
    for (const auto& put : sink.puts) EXPECT_EQ(put.first, "AAD");
    EXPECT_EQ(sink.joined(), concat({b[0], b[1], head(b[2], 8)}));
}

}  // namespace
