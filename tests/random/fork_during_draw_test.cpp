// A process that forks while another thread draws gives its child a pool
// it can use and leave: the child's draws and its exit (which shuts the
// library down) do not wait for a thread that only exists in the parent.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "random_test_support.h"
#include "tessarine.h"

namespace {

// The first draw of the process blocks until released; later ones draw
// from the platform as usual.
class HoldFirstDrawGenerator : public HmacDrbg {
public:
    static std::atomic<bool> blockNext, holding, release;
    uint32_t rand(uint8_t* output, uint32_t length) override {
        if (blockNext.exchange(false)) {
            holding = true;
            while (!release.load()) std::this_thread::yield();
        }
        return HmacDrbg::rand(output, length);
    }
};
std::atomic<bool> HoldFirstDrawGenerator::blockNext{false}, HoldFirstDrawGenerator::holding{false},
    HoldFirstDrawGenerator::release{false};

TEST(ForkDuringDraw, ChildDrawsAndExitsWhileParentThreadHoldsTheOnlySlot) {
    ScopedLibraryRestart restart;
    ScopedGeneratorFactory factory([]() -> HmacDrbg* { return new HoldFirstDrawGenerator(); });
    ASSERT_EQ(cryptoImpl_shutdown(), 0u);
    ASSERT_EQ(cryptoImpl_initialize(), 0u);
    ASSERT_EQ(cryptoImpl_resizeDrbgPool(1), 0u);

    HoldFirstDrawGenerator::blockNext = true;
    uint32_t heldStatus = 1;
    std::thread holder([&] {
        uint8_t out[32];
        heldStatus = cryptoImpl_rand(out);
    });
    while (!HoldFirstDrawGenerator::holding.load()) std::this_thread::yield();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);  // a hang ends as SIGALRM, not as a stuck test
        uint8_t out[32];
        uint32_t status = cryptoImpl_rand(out);
        std::exit(status == 0 ? 0 : 2);  // runs the library's shutdown
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    HoldFirstDrawGenerator::release = true;
    holder.join();
    EXPECT_EQ(heldStatus, 0u);
}

}  // namespace
