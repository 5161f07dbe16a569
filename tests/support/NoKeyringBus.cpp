/*
 * Runs the current test a second time in a child process under dbus-run-session, on a bus whose
 * configuration names no service folders, so nothing is started there on demand. An environment
 * variable tells the two runs apart: the parent sets it around the child and checks the result,
 * the child finds it and lets the test body go on.
 */
#include "support/NoKeyringBus.h"

#include "support/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vorrata::test {
namespace {

constexpr const char* kChildMark = "VORRATA_NO_KEYRING_CHILD";

} // namespace

bool rerunWithoutAKeyring() {
    if (std::getenv(kChildMark) != nullptr) {
        return false;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    const char* home = std::getenv("HOME");
    const std::string config =
        std::string(home != nullptr ? home : "/tmp") + "/no-services-bus.conf";
    {
        std::ofstream out(config);
        out << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    }
    ::setenv(kChildMark, "1", 1);
    // The link is read here, in the parent: handed on unread, /proc/self/exe would name
    // dbus-run-session.
    const auto child = runProcess({"dbus-run-session", "--config-file=" + config, "--",
                                   std::filesystem::read_symlink("/proc/self/exe").string(),
                                   "--gtest_filter=" + test});
    ::unsetenv(kChildMark);
    EXPECT_EQ(child.exitCode, 0) << child.output;
    // A filter that matches no test can also exit with 0, and so does a skipped test, hence the
    // look at the count.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    return true;
}

bool rerunOnABusOfItsOwn() {
    return rerunWithoutAKeyring();
}

} // namespace vorrata::test
