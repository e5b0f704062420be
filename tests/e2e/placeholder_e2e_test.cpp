// Replaced by the end-to-end suite.
#include <gtest/gtest.h>

TEST(EndToEndPlaceholder, ExecutableWasBuilt) {
    SUCCEED();
}
