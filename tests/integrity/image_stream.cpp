// Built into a copy of the library that exports one more function: the
// bytes its integrity check hashes, in the pieces it reads them, so a test
// can hold them against what the build step computes from the file.
#include "platform/module_image.h"

extern "C" __attribute__((visibility("default"))) int tessarineImageStream(platform::ImageSink sink, void* context) {
    return platform::readOwnImage(sink, context) ? 1 : 0;
}
