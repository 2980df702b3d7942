#include <gtest/gtest.h>

// Death tests re-run the test binary instead of forking it: a fork after the
// OpenMP runtime has started its threads can hang in the child. A test that
// needs its child to share the parent's state sets "fast" itself.
int main(int argc, char **argv)
{
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
