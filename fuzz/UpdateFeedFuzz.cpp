#include "update/UpdateFeed.h"

#include <cstdint>
#include <cstdlib>

// A feed either is refused as a whole or yields at most one release, which is then newer
// than the running version, dotted, of this platform and of a known size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray feed(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const auto release = vorrata::newestRelease(feed, "1.2.3", "linux-x86_64", {"beta"});
        if (release) {
            const auto version = vorrata::dottedVersion(release->version);
            if (!version || vorrata::compareVersions(*version, {"1", "2", "3"}) <= 0 ||
                release->archiveLength == 0) {
                std::abort();
            }
        }
    } catch (const vorrata::UpdateError&) {
    }
    return 0;
}
