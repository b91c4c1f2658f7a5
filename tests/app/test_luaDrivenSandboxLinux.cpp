// The native module of the sandbox test: loading it through the dynamic loader
// leaves its marker file, so that the sandbox test's check that no script
// left the marker shows that no script loaded it.
#include "testPaths.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(SandboxMarkerModule, LoadingTheModuleLeavesTheMarker) {
    TempDir work;
    ASSERT_FALSE(work.path.empty());
    std::string marker = work.file("marker");
    setenv("PICKWELL_MARKER_FILE", marker.c_str(), 1);
    ASSERT_FALSE(std::filesystem::exists(marker));
    void* module = dlopen(testBinaryPath("/tests/markerModule/markerModule.so").c_str(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_TRUE(std::filesystem::exists(marker));
    dlclose(module);
    unsetenv("PICKWELL_MARKER_FILE");
}

}  // namespace
