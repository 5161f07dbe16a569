/*
 * Checks how a device gets the id and name it shows to others, and that both then stay the same.
 * Loading reads a settings store, fills in what is missing and writes it back, so the tests load
 * repeatedly and compare. The name comes from a callback that counts its calls, which shows
 * whether a stored name was used or a default was worked out. The last test goes through the
 * user's own settings rather than a temporary file, and so clears them before and after.
 */
#include "sync/DeviceIdentity.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <regex>

namespace vorrata {
namespace {

class DeviceIdentityTest : public testing::Test {
protected:
    // Opens the same file at each call, so a second object sees what an earlier one stored.
    // QSettings cannot be copied; the braces build the result in place.
    QSettings settings() { return {mDir.filePath("sync.ini"), QSettings::IniFormat}; }

    // The count tells a stored name from a computed one even where the two would read the same.
    std::function<std::string()> countingName(std::string name) {
        return [this, name] {
            ++mNameCalls;
            return name;
        };
    }

    QTemporaryDir mDir;
    int mNameCalls = 0;
};

TEST_F(DeviceIdentityTest, FirstLoadStoresANewUpperCaseIdAndTheDefaultNameForGood) {
    DeviceIdentity first;
    {
        // The inner scope destroys this object, which writes its values to the file, before the
        // store is opened again below.
        auto store = settings();
        first = DeviceIdentity::load(store, countingName("Studio"));
    }
    // The form of a random UUID in upper case: the third group starts with the version digit 4,
    // the fourth with 8, 9, A or B.
    EXPECT_TRUE(std::regex_match(
        first.id,
        std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << first.id;
    EXPECT_EQ(first.name, "Studio");
    EXPECT_EQ(first.platform, "macos");

    // A later host name does not replace the stored one.
    auto store = settings();
    EXPECT_EQ(DeviceIdentity::load(store, countingName("Renamed")), first);
    EXPECT_EQ(mNameCalls, 1);
}

TEST_F(DeviceIdentityTest, StoredValuesAreUsedUnchangedAndMissingOnesAreMade) {
    auto store = settings();
    // A stored id is taken as it is, without a check of its form; replacing it would make this
    // machine look like a new device.
    store.setValue("vorrata.sync.deviceId", "not a uuid");
    EXPECT_EQ(DeviceIdentity::load(store, countingName("Den")),
              (DeviceIdentity{"not a uuid", "Den", "macos"}));
    EXPECT_EQ(mNameCalls, 1);

    // An empty name counts as stored, so the callback is not asked and the call count stays at 1.
    store.setValue("vorrata.sync.deviceName", "");
    EXPECT_EQ(DeviceIdentity::load(store, countingName("Other")).name, "");
    EXPECT_EQ(mNameCalls, 1);

    // Only the id is gone, so only the id is made anew: 32 hex digits and 4 dashes give the 36
    // characters.
    store.remove("vorrata.sync.deviceId");
    const auto fresh = DeviceIdentity::load(store, countingName("Other"));
    EXPECT_EQ(fresh.id.size(), 36U);
    EXPECT_NE(fresh.id, "not a uuid");
    EXPECT_EQ(store.value("vorrata.sync.deviceId").toString().toStdString(), fresh.id);
}

// The rows cover quoted, unquoted and escaped values and a key that is not on the first line. An
// empty pretty name falls through to the host name just as a missing file does.
TEST_F(DeviceIdentityTest, DefaultNameTakesThePrettyHostNameThenTheHostNameThenMac) {
    const auto info = mDir.filePath("machine-info");
    const auto missing = mDir.filePath("none");
    const struct {
        const char* file; // nullptr: no file
        const char* host;
        const char* name;
    } cases[] = {
        {"PRETTY_HOSTNAME=\"Lea's Desk\"\nCHASSIS=laptop\n", "lea-desk", "Lea's Desk"},
        {"CHASSIS=laptop\nPRETTY_HOSTNAME=Plain\n", "h", "Plain"},
        {"PRETTY_HOSTNAME=\"Say \\\"hi\\\"\"\n", "h", "Say \"hi\""},
        {"PRETTY_HOSTNAME=\"\"\n", "lea-desk", "lea-desk"},
        {nullptr, "lea-desk", "lea-desk"},
        {nullptr, "", "Mac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(no file)");
        if (c.file) {
            // Truncated for each row, and closed at the end of this block, so the text is on disk
            // before the name is read.
            QFile file(info);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.file);
        }
        EXPECT_EQ(defaultDeviceName(c.file ? info : missing, QString::fromUtf8(c.host)), c.name);
    }
}

// Builds without an organisation name kept the identity in Qt's stand-in folder: the first load
// takes it over into the program's own file, which every program then reads, whatever its name.
TEST_F(DeviceIdentityTest, TheUsersIdentityIsTakenOverOnceAndSharedByEveryProgram) {
    QSettings earlier(QSettings::NativeFormat, QSettings::UserScope,
                      QStringLiteral("Unknown Organization"), QStringLiteral("Vorrata"));
    QSettings own(QSettings::NativeFormat, QSettings::UserScope,
                  QString::fromLatin1(kSettingsOrganization),
                  QString::fromLatin1(kSettingsApplication));
    // `sync()` pushes the clearing out to storage, so the next load through another settings
    // object starts with nothing.
    const auto wipe = [&] {
        earlier.clear();
        own.clear();
        earlier.sync();
        own.sync();
    };
    wipe();
    earlier.setValue("vorrata.sync.deviceId", "OLD-ID");
    earlier.setValue("vorrata.sync.deviceName", "Old Desk");
    earlier.sync();
    const DeviceIdentity kept{"OLD-ID", "Old Desk", "macos"};
    EXPECT_EQ(DeviceIdentity::loadForUser(countingName("New")), kept);
    EXPECT_EQ(mNameCalls, 0);
    // Picks up what the load stored without going through this object.
    own.sync();
    EXPECT_EQ(own.value("vorrata.sync.deviceId").toString(), "OLD-ID");

    // The old place is read once; a program of another name reads the same file.
    earlier.setValue("vorrata.sync.deviceId", "LATER");
    earlier.sync();
    const QString name = QCoreApplication::applicationName();
    // Shows that the file is not chosen by the running program's name. The former name is put back
    // because it is global to the process and later tests share it.
    QCoreApplication::setApplicationName(QStringLiteral("vorrata-sync"));
    EXPECT_EQ(DeviceIdentity::loadForUser(countingName("New")), kept);
    QCoreApplication::setApplicationName(name);

    // With nothing kept anywhere, a new identity is made and kept.
    wipe();
    const DeviceIdentity made = DeviceIdentity::loadForUser(countingName("Fresh"));
    EXPECT_NE(made.id, "OLD-ID");
    EXPECT_EQ(made.name, "Fresh");
    EXPECT_EQ(DeviceIdentity::loadForUser(countingName("Other")), made);
    wipe();
}

} // namespace
} // namespace vorrata
