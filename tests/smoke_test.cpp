/*
 * Checks that plug-in information item 0 is the text 00IN.
 */
#include <gtest/gtest.h>
#include "plugin/susie.h"
TEST(Smoke, PluginInfo) {
  char buf[16];
  EXPECT_EQ(GetPluginInfo(0, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "00IN");
}
