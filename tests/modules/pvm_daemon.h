#ifndef TESTS_MODULES_PVM_DAEMON_H
#define TESTS_MODULES_PVM_DAEMON_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/test_util.h"

// Leads this process (and the programs it starts) to the checkout's private
// PVM daemon: its settings as tools/pvm.sh gives them to every program.
inline void LeadToTheDaemon()
{
  t_CommandResult env = RunCommand("bash '" PROJECT_ROOT "/tools/pvm.sh' env");
  ASSERT_EQ(env.status, 0) << env.output;
  for (const std::string &line : SplitLines(env.output)) {
    std::string setting = line.substr(line.find(' ') + 1);
    size_t equals = setting.find('=');
    setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
  }
}

#endif
