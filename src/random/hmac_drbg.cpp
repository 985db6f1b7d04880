#include "random/hmac_drbg.h"

#include "core/logger.h"
#include "tessarine.h"

HmacDrbg::HmacDrbg() : m_handle(new platform::RandomHandle(0)) {
    platform::RandomStatus status = platform::openRandomSource(m_handle);
    if (status < 0) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__, "BCryptOpenAlgorithmProvider ERROR: status: 0x%08x\n",
                        static_cast<unsigned>(status));
    }
}

HmacDrbg::~HmacDrbg() { HmacDrbg::shutdown(); }

uint32_t HmacDrbg::initialize() { return CRYPTOIMPL_SUCCESS; }

uint32_t HmacDrbg::shutdown() {
    if (m_handle == nullptr) return CRYPTOIMPL_SUCCESS;
    platform::RandomStatus status = platform::closeRandomSource(*m_handle);
    if (status < 0) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__,
                        "BCryptCloseAlgorithmProvider ERROR: status: 0x%08x\n", static_cast<unsigned>(status));
    }
    delete m_handle;
    m_handle = nullptr;
    return CRYPTOIMPL_SUCCESS;
}

uint32_t HmacDrbg::srand(const uint8_t*, uint32_t) { return CRYPTOIMPL_SUCCESS; }

uint32_t HmacDrbg::rand(uint8_t* output, uint32_t length) {
    if (m_handle == nullptr) return CRYPTOIMPL_ERROR_RANDOM_SOURCE;
    platform::RandomStatus status = platform::fillRandom(*m_handle, output, length);
    if (status < 0) {
        cryptoLogFormat(kLogError, logsource::kWinDrbg, __LINE__, "BCryptGenRandom ERROR: status: 0x%08x\n",
                        static_cast<unsigned>(status));
        return CRYPTOIMPL_ERROR_RANDOM_SOURCE;
    }
    return CRYPTOIMPL_SUCCESS;
}
