#include "lib/glx/GlxDriverPreload.h"

#include "support/Process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <link.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vorrata {
namespace {

// An X server of the test's own (Xvfb), gone with the object.
class OwnXServer {
public:
    OwnXServer() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return;
        }
        mPid = fork();
        if (mPid == 0) {
            dup2(pipeFds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        // The server writes its display number once it takes connections.
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
            mDisplay += c;
        }
        close(pipeFds[0]);
        if (!mDisplay.empty()) {
            mDisplay.insert(0, ":");
        }
    }
    ~OwnXServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    [[nodiscard]] const std::string& display() const { return mDisplay; }

private:
    pid_t mPid = -1;
    std::string mDisplay;
};

// Whether a Mesa GL driver is among the process's libraries.
bool driverLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* into) {
            const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("_dri.so") != std::string::npos ||
                name.find("libgallium") != std::string::npos) {
                *static_cast<bool*>(into) = true;
            }
            return 0;
        },
        &found);
    return found;
}

// Without a server the preload gives up quietly; with one, the driver it loaded stays in the
// process once its own connection is closed, for the window's first use of GL to find.
TEST(GlxDriverPreload, LoadsTheDriverForGoodAndGivesUpQuietlyWithoutAServer) {
    ASSERT_TRUE(test::hasProgram("Xvfb"));
    { GlxDriverPreload nowhere(":65000"); }
    EXPECT_FALSE(driverLoaded());

    OwnXServer server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    { GlxDriverPreload preload(server.display().c_str()); }
    EXPECT_TRUE(driverLoaded());
}

} // namespace
} // namespace vorrata
