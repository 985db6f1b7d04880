// The frame of g_rsa: its start and stop, the not-initialised rule and the
// log lines of the exception mapping. Texts are built in fixed buffers so
// that reporting a failure never throws.
#include "rsa/crypto_rsa.h"

#include <cryptopp/oaep.h>
#include <cryptopp/pssr.h>
#include <cryptopp/sha.h>

#include "random/hmac_drbg_pool.h"

// Crypto++ builds each scheme's encoding method lazily in a singleton; build
// both while the module loads, so that their creation never races between
// host threads (ThreadSanitizer flagged the first concurrent use).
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
    cryptoLogFormat(kLogError, logsource::kRsa, __LINE__, "CryptoRsa::%s was called before the object was initialized.",
                    method);
    return false;
}

uint32_t CryptoRsa::reportSelfTestFailure(const char* name, const CryptoPP::Exception& error) {
    cryptoLogFormat(kLogFatal, logsource::kRsa, __LINE__, "CryptoRsa::%s threw SelfTestFailure exception (%s).", name,
                    error.what());
    return CRYPTOIMPL_ERROR_FATAL;
}

uint32_t CryptoRsa::reportCryptoPPException(const char* name, const CryptoPP::Exception& error) {
    cryptoLogFormat(kLogError, logsource::kRsa, __LINE__, "CryptoRsa::%s threw CryptoPP exception (%s).", name,
                    error.what());
    return CRYPTOIMPL_ERROR_GENERAL;
}

uint32_t CryptoRsa::reportBadAlloc(const char* name) {
    cryptoLogFormat(kLogError, logsource::kRsa, __LINE__, "CryptoRsa::%s threw bad_alloc exception.", name);
    return CRYPTOIMPL_ERROR_ALLOCATION;
}

uint32_t CryptoRsa::reportUnknown(const char* name) {
    cryptoLogFormat(kLogError, logsource::kRsa, __LINE__, "CryptoRsa::%s threw unknown exception.", name);
    return CRYPTOIMPL_ERROR_UNKNOWN;
}
