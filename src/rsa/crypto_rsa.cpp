// The frame of g_rsa: its start and stop, the not-initialised rule and the
// log lines of the exception mapping. Texts are built in fixed buffers so
// that reporting a failure never throws.
#include "rsa/crypto_rsa.h"

#include <cryptopp/oaep.h>
#include <cryptopp/pssr.h>
#include <cryptopp/sha.h>

#include <cstdio>

#include "random/hmac_drbg_pool.h"

namespace {

const char* textOf(const CryptoPP::Exception& error) {
    const char* text = error.what();
    return text != nullptr ? text : "";
}

}  // namespace

// Crypto++ builds each scheme's encoding method lazily in a singleton whose
// first use is not thread-safe; build both while the module loads, before
// any host thread can sign or encrypt.
CryptoRsa::CryptoRsa() : m_initialized(false) {
    CryptoPP::Singleton<CryptoPP::PSS::SignatureMessageEncodingMethod>().Ref();
    CryptoPP::Singleton<CryptoPP::OAEP<CryptoPP::SHA1>>().Ref();
}

CryptoRsa::~CryptoRsa() {
    if (m_initialized.load(std::memory_order_relaxed)) shutdown();
}

uint32_t CryptoRsa::initialize(HmacDrbgPool* pool) {
    m_initialized.store(true, std::memory_order_relaxed);
    m_rng.initialize(pool);
    return CRYPTOIMPL_SUCCESS;
}

uint32_t CryptoRsa::shutdown() {
    m_initialized.store(false, std::memory_order_relaxed);
    m_rng.shutdown();
    return CRYPTOIMPL_SUCCESS;
}

bool CryptoRsa::checkInitialized(const char* method) const {
    if (m_initialized.load(std::memory_order_relaxed)) return true;
    char text[160];
    std::snprintf(text, sizeof text, "CryptoRsa::%s was called before the object was initialized.", method);
    cryptoLogMessage(logsource::kRsa, __LINE__, text);
    return false;
}

uint32_t CryptoRsa::reportSelfTestFailure(const char* name, const CryptoPP::Exception& error) {
    cryptoLogFormat(kLogFatal, logsource::kRsa, __LINE__, "CryptoRsa::%s threw SelfTestFailure exception (%s).", name,
                    textOf(error));
    return CRYPTOIMPL_ERROR_FATAL;
}

uint32_t CryptoRsa::reportCryptoPPException(const char* name, const CryptoPP::Exception& error) {
    cryptoLogFormat(kLogError, logsource::kRsa, __LINE__, "CryptoRsa::%s threw CryptoPP exception (%s).", name,
                    textOf(error));
    return CRYPTOIMPL_ERROR_GENERAL;
}

uint32_t CryptoRsa::reportBadAlloc(const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "CryptoRsa::%s threw bad_alloc exception.", name);
    cryptoLogMessage(logsource::kRsa, __LINE__, text);
    return CRYPTOIMPL_ERROR_ALLOCATION;
}

uint32_t CryptoRsa::reportUnknown(const char* name) {
    char text[160];
    std::snprintf(text, sizeof text, "CryptoRsa::%s threw unknown exception.", name);
    cryptoLogMessage(logsource::kRsa, __LINE__, text);
    return CRYPTOIMPL_ERROR_UNKNOWN;
}
