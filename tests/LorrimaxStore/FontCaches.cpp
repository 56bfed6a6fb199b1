// Cairo and fontconfig keep their font caches for the life of the process; releasing them
// when the tests end lets the leak checker see only what the library itself keeps.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace {

class FontCaches : public ::testing::Environment {
public:
    void TearDown() override {
        cairo_debug_reset_static_data();
        FcFini();
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new FontCaches);

}  // namespace
