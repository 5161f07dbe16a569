// A library file of a newer layout than this version knows, as a newer version leaves it (in WAL
// mode, as this program writes it, or in rollback mode): the scan tool, the LAN server tool and
// the program itself each refuse it, and the file is left byte for byte as it was, with nothing
// made beside it.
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
#include <ostream>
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

// The journal mode the newer version left, and the file format's versions it stands for in
// bytes 18 and 19 of the file.
struct Journal {
    const char* mode;
    const char* header;
};

void PrintTo(const Journal& journal, std::ostream* out) {
    *out << journal.mode;
}

class RefusedLibrary : public testing::TestWithParam<Journal> {
protected:
    void SetUp() override {
        { (void)DatabaseOwner(library).database(); }
        {
            Connection connection(library.string(), OpenMode::ReadWriteCreate);
            connection.exec("PRAGMA user_version = " +
                            std::to_string(LibrarySchema::kLayout + 1));
            connection.exec(std::string("PRAGMA journal_mode = ") + GetParam().mode);
        }
        ASSERT_EQ(test::readBytes(library).substr(18, 2), std::string(GetParam().header, 2));
        for (const char* beside : {"-wal", "-shm", "-journal"}) {
            ASSERT_FALSE(fs::exists(library.string() + beside)) << beside;
        }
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

TEST_P(RefusedLibrary, TheScanTheServerAndTheProgramLeaveItAsItIs) {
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

INSTANTIATE_TEST_SUITE_P(Journals, RefusedLibrary,
                         testing::Values(Journal{"WAL", "\x02\x02"},
                                         Journal{"DELETE", "\x01\x01"}),
                         [](const testing::TestParamInfo<Journal>& info) {
                             return std::string(info.param.mode);
                         });

} // namespace
} // namespace vorrata
