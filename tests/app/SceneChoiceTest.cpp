#include "app/SceneChoice.h"

#include <gtest/gtest.h>

namespace vorrata {
namespace {

// The software renderer is chosen on X where GL has no card or was told to draw in software,
// and never over a scene graph the user named, nor off X.
TEST(SceneChoice, SoftwareWhereGlHasNoCardAndTheUserChoseNothing) {
    static const struct {
        const char* tag;
        SceneFacts facts;
        bool software;
    } rows[] = {
        {"a card", {true, false, false, true}, false},
        {"no card", {true, false, false, false}, true},
        {"software GL asked over a card", {true, false, true, true}, true},
        {"the user named a scene graph", {true, true, false, false}, false},
        {"named, over software GL", {true, true, true, false}, false},
        {"off X", {false, false, false, false}, false},
        {"off X, software GL asked", {false, false, true, false}, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(drawsInSoftware(row.facts), row.software) << row.tag;
    }
}

// As the GL library reads its variables: only the words it takes for on, and only its
// software rasterisers.
TEST(SceneChoice, TheGlVariablesAreReadAsTheGlLibraryReadsThem) {
    for (const char* on : {"1", "true", "TRUE", "yes", "y", " 1 "}) {
        EXPECT_TRUE(softwareGlOn(on)) << on;
    }
    for (const char* off : {"", "0", "false", "no", "2", "on-ish"}) {
        EXPECT_FALSE(softwareGlOn(off)) << off;
    }
    for (const char* driver : {"llvmpipe", "softpipe", "LLVMpipe", "swr"}) {
        EXPECT_TRUE(softwareGallium(driver)) << driver;
    }
    for (const char* driver : {"", "radeonsi", "iris", "zink", "virpipe"}) {
        EXPECT_FALSE(softwareGallium(driver)) << driver;
    }
    for (const char* platform : {"", "xcb", " xcb", "xcb:nomitshm"}) {
        EXPECT_TRUE(asksForX(platform)) << platform;
    }
    for (const char* platform : {"wayland", "offscreen", "wayland;xcb", "xcbx", "eglfs"}) {
        EXPECT_FALSE(asksForX(platform)) << platform;
    }
}

} // namespace
} // namespace vorrata
