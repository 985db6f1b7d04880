// In a DLL the loader calls DllMain; the unit tests link the library's
// objects into an executable, where nothing does. This environment stands
// in for the loader: attach before the first test, detach after the last.
#include <gtest/gtest.h>

#include "module/lifecycle.h"
#include "module/module_entry.h"

namespace {

class ModuleAttach : public ::testing::Environment {
public:
    void SetUp() override { DllMain(nullptr, kDllProcessAttach, nullptr); }
    void TearDown() override { DllMain(nullptr, kDllProcessDetach, nullptr); }
};

const ::testing::Environment* const g_moduleAttach = ::testing::AddGlobalTestEnvironment(new ModuleAttach);

}  // namespace
