/*
 * Checks that version_config.h supplies a major version of at least 1; 0 fails.
 */
#include <gtest/gtest.h>
#include "version_config.h"

TEST(Build, VersionRecordIsFilled)
{
    EXPECT_GE(VESK_VERSION_MAJOR, 1);
}
