// One platform random generator: a handle on the kernel's random source,
// answering each request with one fill. It keeps no state of its own;
// only the generator pool creates, calls and destroys it.
#pragma once

#include <cstdint>

#include "platform/random_source.h"

class HmacDrbg {
public:
    // Opens the handle; a failed open is logged and nothing more.
    HmacDrbg();
    virtual ~HmacDrbg();
    HmacDrbg(const HmacDrbg&) = delete;
    HmacDrbg& operator=(const HmacDrbg&) = delete;

    // Always 0.
    virtual uint32_t initialize();
    // Closes the handle once; always 0.
    virtual uint32_t shutdown();
    // The platform source takes no seed: ignores its arguments, 0.
    virtual uint32_t srand(const uint8_t* seed, uint32_t length);
    // 0, or 50011 when closed or when the platform fill fails.
    virtual uint32_t rand(uint8_t* output, uint32_t length);

    bool isOpen() const { return m_handle != nullptr; }

private:
    // The handle cell; null once shut down.
    platform::RandomHandle* m_handle;
};
