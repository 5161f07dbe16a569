// A library file of a newer layout than this version knows, as a newer version leaves it (its
// journal in rollback mode): the scan tool, the LAN server tool and the program itself each
// refuse it, and the file is left byte for byte as it was, with nothing made beside it.
#include "database/DatabaseOwner.h"
#include "database/LibraryPaths.h"
#include "database/LibrarySchema.h"
#include "lib/sqlite/Connection.h"
#include "support/AudioFixture.h"
#include "support/FileBytes.h"
#include "support/ScopedHome.h"
#include "support/ToolRun.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000; // generous: the machine may be busy many times over

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class RefusedLibrary : public testing::Test {
protected:
    void SetUp() override {
        { (void)DatabaseOwner(library).database(); }
        {
            Connection connection(library.string(), OpenMode::ReadWriteCreate);
            connection.exec("PRAGMA user_version = " +
                            std::to_string(LibrarySchema::kLayout + 1));
            connection.exec("PRAGMA journal_mode = DELETE");
        }
        ASSERT_EQ(test::readBytes(library).substr(18, 2), std::string("\x01\x01", 2))
            << "the file is in rollback mode";
        fs::create_directories(music);
        test::makeAudioFile(music, "one");
        bytes = test::readBytes(library);
        names = namesIn(library.parent_path());
    }

    void expectUntouched(const char* by) {
        EXPECT_TRUE(test::readBytes(library) == bytes) << by << " changed the library file";
        EXPECT_EQ(namesIn(library.parent_path()), names) << by << " made files beside it";
    }

    test::ScopedHome home;
    fs::path library = LibraryPaths::databaseFile();
    fs::path music = home.path() / "Music";
    std::string bytes;
    std::set<std::string> names;
};

TEST_F(RefusedLibrary, TheScanTheServerAndTheProgramLeaveItAsItIs) {
    const QString newer = QStringLiteral("newer version of Vorrata");

    const test::ToolRun scan = test::runTool(
        QStringLiteral(VORRATA_SCAN_TOOL),
        {QStringLiteral("--"), QString::fromStdString(music.string())}, kWaitMs);
    ASSERT_TRUE(scan.finished);
    EXPECT_NE(scan.exitCode, 0);
    EXPECT_TRUE((scan.output + scan.errors).contains(newer)) << scan.errors.toStdString();
    expectUntouched("vorrata-scan");

    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(QStringLiteral(VORRATA_SERVE_TOOL),
                 {QStringLiteral("--home"), QString::fromStdString(home.path().string()),
                  QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--key-store"),
                  QStringLiteral("memory")});
    ASSERT_TRUE(server.waitForStarted(kWaitMs));
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += server.readAll();
            return said.contains(newer.toUtf8()) || server.state() == QProcess::NotRunning;
        },
        kWaitMs));
    said += server.readAll();
    EXPECT_TRUE(said.contains(newer.toUtf8())) << said.toStdString();
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(kWaitMs);
    }
    expectUntouched("vorrata-serve");

    // The program starts, draws its window and reads its settings, then quits.
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VORRATA_RUN), {QStringLiteral("--memory-key-store")});
    ASSERT_TRUE(program.waitForStarted(kWaitMs));
    said.clear();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += program.readAll();
            return said.contains("[SettingsModel] settings not loaded") ||
                   program.state() == QProcess::NotRunning;
        },
        kWaitMs))
        << said.toStdString();
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(kWaitMs));
    said += program.readAll();
    EXPECT_TRUE(said.contains(newer.toUtf8())) << said.toStdString();
    expectUntouched("the program");
}

} // namespace
} // namespace vorrata
