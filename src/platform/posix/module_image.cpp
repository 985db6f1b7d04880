#include "platform/module_image.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {

namespace {

constexpr int kMaxRanges = 8;

struct Range {
    const uint8_t* start;
    size_t length;
};

struct Search {
    uintptr_t anchor;  // an address inside the module's code
    Range ranges[kMaxRanges];
    int count;
    bool found;
    bool fits;
};

// Finds the loaded object whose segments hold the anchor and records its
// non-writable PT_LOAD segments from the first executable one on. Program
// headers of PT_LOAD entries come in address order.
int findModule(dl_phdr_info* info, size_t, void* data) {
    Search& search = *static_cast<Search*>(data);
    bool holdsAnchor = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search.anchor - start < segment.p_memsz) holdsAnchor = true;
    }
    if (!holdsAnchor) return 0;
    search.found = true;
    bool afterCode = false;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_flags & PF_X) afterCode = true;
        if (!afterCode || (segment.p_flags & PF_W)) continue;
        if (search.count == kMaxRanges) {
            search.fits = false;
            return 1;
        }
        search.ranges[search.count++] = {reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr),
                                         static_cast<size_t>(segment.p_filesz)};
    }
    return 1;
}

}  // namespace

bool readOwnImage(ImageSink sink, void* context) {
    Search search{};
    search.anchor = reinterpret_cast<uintptr_t>(&findModule);
    search.fits = true;
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(search.anchor), &info) == 0 || info.dli_fbase == nullptr) return false;
    // The ranges are read outside the loader's lock, which dl_iterate_phdr
    // holds while it calls back.
    dl_iterate_phdr(findModule, &search);
    if (!search.found || !search.fits || search.count == 0) return false;
    for (int i = 0; i < search.count; ++i) sink(context, search.ranges[i].start, search.ranges[i].length);
    return true;
}

}  // namespace platform
