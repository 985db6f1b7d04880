#include <cstddef>
#include <string>

#include "core/lifecycle.h"
#include "core/logger.h"
#include "tessarine.h"

namespace {

struct PowerUpTest {
    const char* name;
    uint32_t (*run)();
};

// Run in this order; the first failure ends the run.
const PowerUpTest kPowerUpTests[] = {
    {nullptr, nullptr},
};

}  // namespace

uint32_t runPowerUpSelfTests() {
    for (const PowerUpTest& test : kPowerUpTests) {
        if (test.run == nullptr) continue;
        if (test.run() != CRYPTOIMPL_SUCCESS) {
            std::string line = std::string("RUN_POST_TEST ") + test.name + " failed";
            cryptoLogMessage(logsource::kNoFips, __LINE__, line.c_str());
            return CRYPTOIMPL_ERROR_FATAL;
        }
    }
    return CRYPTOIMPL_SUCCESS;
}
