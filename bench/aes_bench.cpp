#include <benchmark/benchmark.h>
#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/modes.h>

#include <vector>

#include "tessarine.h"

namespace {

const std::vector<uint8_t> kKey(32, 0x11), kIv(16, 0x22);

// The raw Crypto++ pipeline each in-place export wraps.
template <typename Cipher>
void runRawPipeline(Cipher& cipher, std::vector<uint8_t>& data, std::vector<uint8_t>& scratch) {
    CryptoPP::StringSource(data.data(), data.size(), true,
                           new CryptoPP::StreamTransformationFilter(
                               cipher, new CryptoPP::ArraySink(scratch.data(), scratch.size()),
                               CryptoPP::BlockPaddingSchemeDef::NO_PADDING));
    std::copy(scratch.begin(), scratch.end(), data.begin());
}

void BM_AesCtrEncrypt_Export(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a);
    uint8_t iv[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cryptoImpl_encryptAesCtr(data.data(), static_cast<uint32_t>(data.size()), kKey.data(), iv));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesCtrEncrypt_CryptoPP(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), scratch(data.size());
    for (auto _ : state) {
        CryptoPP::CTR_Mode<CryptoPP::AES>::Encryption cipher;
        cipher.SetKeyWithIV(kKey.data(), 32, kIv.data(), 16);
        runRawPipeline(cipher, data, scratch);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesEcbEncrypt_Export(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            cryptoImpl_encryptAesEcb(data.data(), static_cast<uint32_t>(data.size()), kKey.data()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesEcbEncrypt_CryptoPP(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), scratch(data.size());
    for (auto _ : state) {
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption cipher;
        cipher.SetKey(kKey.data(), 32);
        runRawPipeline(cipher, data, scratch);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesGcmEncrypt_Export(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), aad(20, 0x33);
    uint8_t iv[16];
    for (auto _ : state) {
        uint8_t* output = nullptr;
        uint32_t outputLength = 0;
        cryptoImpl_encryptAesGcm(data.data(), static_cast<uint32_t>(data.size()), kKey.data(), aad.data(),
                                 static_cast<uint32_t>(aad.size()), iv, &output, &outputLength);
        cryptoImpl_free(output);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesGcmEncrypt_CryptoPP(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), aad(20, 0x33);
    for (auto _ : state) {
        std::vector<uint8_t> output(data.size() + 16);
        CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
        gcm.SetKeyWithIV(kKey.data(), 32, kIv.data(), 16);
        CryptoPP::AuthenticatedEncryptionFilter filter(gcm, new CryptoPP::ArraySink(output.data(), output.size()),
                                                       false, 16);
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, aad.data(), aad.size());
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, data.data(), data.size());
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Ciphertext and tag of data under kKey and kIv, with the benchmark's AAD.
std::vector<uint8_t> sealForBench(const std::vector<uint8_t>& data, const std::vector<uint8_t>& aad) {
    std::vector<uint8_t> sealed(data.size() + 16);
    CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
    gcm.SetKeyWithIV(kKey.data(), 32, kIv.data(), 16);
    gcm.EncryptAndAuthenticate(sealed.data(), sealed.data() + data.size(), 16, kIv.data(), 16, aad.data(), aad.size(),
                               data.data(), data.size());
    return sealed;
}

void BM_AesGcmDecrypt_Export(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), aad(20, 0x33);
    const std::vector<uint8_t> sealed = sealForBench(data, aad);
    for (auto _ : state) {
        uint8_t* output = nullptr;
        uint32_t outputLength = 0;
        cryptoImpl_decryptAesGcm(sealed.data(), static_cast<uint32_t>(sealed.size()), kKey.data(), aad.data(),
                                 static_cast<uint32_t>(aad.size()), kIv.data(), &output, &outputLength);
        cryptoImpl_free(output);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_AesGcmDecrypt_CryptoPP(benchmark::State& state) {
    std::vector<uint8_t> data(state.range(0), 0x5a), aad(20, 0x33);
    const std::vector<uint8_t> sealed = sealForBench(data, aad);
    const size_t length = data.size();
    for (auto _ : state) {
        CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
        gcm.SetKeyWithIV(kKey.data(), 32, kIv.data(), 16);
        CryptoPP::AuthenticatedDecryptionFilter filter(
            gcm, nullptr,
            CryptoPP::AuthenticatedDecryptionFilter::MAC_AT_BEGIN |
                CryptoPP::AuthenticatedDecryptionFilter::THROW_EXCEPTION,
            16);
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, sealed.data() + length, 16);
        filter.ChannelPut(CryptoPP::AAD_CHANNEL, aad.data(), aad.size());
        filter.ChannelPut(CryptoPP::DEFAULT_CHANNEL, sealed.data(), length);
        filter.ChannelMessageEnd(CryptoPP::AAD_CHANNEL);
        filter.ChannelMessageEnd(CryptoPP::DEFAULT_CHANNEL);
        std::vector<uint8_t> plaintext(length);
        filter.SetRetrievalChannel(CryptoPP::DEFAULT_CHANNEL);
        filter.Get(plaintext.data(), length);
        benchmark::DoNotOptimize(plaintext.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_AesCtrEncrypt_Export)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesCtrEncrypt_CryptoPP)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesEcbEncrypt_Export)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesEcbEncrypt_CryptoPP)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesGcmEncrypt_Export)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesGcmEncrypt_CryptoPP)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesGcmDecrypt_Export)->Arg(64)->Arg(4096)->Arg(65536);
BENCHMARK(BM_AesGcmDecrypt_CryptoPP)->Arg(64)->Arg(4096)->Arg(65536);
