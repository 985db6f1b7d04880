// The library's guards of function-local statics (runtime_guard.cpp, built
// into this program as into the DLL), which must behave as the C++
// runtime's:
//   static_guards concurrent   many threads released at once into one
//                              static with a slow initialiser: it is built
//                              once and every thread sees it built
//   static_guards recursive    a static whose initialiser reaches itself
//                              again ends the process with a message (the
//                              test expects that message), never a deadlock
// check_replacements.py proves that the DLL holds these guards.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kThreads = 32;
constexpr int kBuilt = 0x5AFE;

std::atomic<int> g_constructions{0};

struct Slow {
    Slow() {
        ++g_constructions;
        Sleep(200);
        value = kBuilt;
    }
    int value = 0;
};

const Slow& slowStatic() {
    static Slow instance;
    return instance;
}

struct Start {
    HANDLE go;
    std::atomic<int> ready{0};
    std::atomic<int> sawBuilt{0};
};

DWORD WINAPI useStatic(LPVOID argument) {
    auto* start = static_cast<Start*>(argument);
    ++start->ready;
    WaitForSingleObject(start->go, INFINITE);
    if (slowStatic().value == kBuilt) ++start->sawBuilt;
    return 0;
}

int concurrent() {
    Start start;
    start.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < kThreads; ++i) {
        HANDLE thread = CreateThread(nullptr, 0, useStatic, &start, 0, nullptr);
        if (thread == nullptr) return 3;
        threads.push_back(thread);
    }
    while (start.ready.load() < kThreads) Sleep(1);
    SetEvent(start.go);
    for (HANDLE thread : threads) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(start.go);
    std::printf("%d threads: built %d time(s), seen built by %d\n", kThreads, g_constructions.load(),
                start.sawBuilt.load());
    return g_constructions.load() == 1 && start.sawBuilt.load() == kThreads ? 0 : 1;
}

int reenter(int depth);

int reentering(int depth) {
    static int value = reenter(depth + 1);
    return value;
}

int reenter(int depth) { return depth < 2 ? reentering(depth) : depth; }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "concurrent") == 0) return concurrent();
    if (argc == 2 && std::strcmp(argv[1], "recursive") == 0) {
        std::printf("reached %d: the recursion was not stopped\n", reentering(0));
        return 1;
    }
    return 2;
}
