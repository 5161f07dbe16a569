/*
 * Runs the install steps against a temporary prefix, with archives signed by a key made for the
 * test. The fixture lays out an installed version and an older one, and its helper takes the
 * prefix lock, stages a signed archive and then switches the current link, turning a thrown error
 * into text. The tests compare the listing of the prefix after an install or a refusal. Two
 * further tests hold the signature check against openssl's verdict and try to take the lock twice.
 */
#include "update/Installer.h"

#include "ReleaseFixture.h"
#include "base/Base64.h"
#include "lib/openssl/Ed25519.h"
#include "support/FileBytes.h"
#include "update/UpdateFeed.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::ArchiveMember;

class InstallerTest : public testing::Test {
protected:
    // Members are built in this order and each needs the one before it: root reads dir, while
    // prefix and key read root. Reordering them would use a path before it exists.
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};
    fs::path prefix = root / "opt";
    test::SigningKey key = test::SigningKey::make(root, "release");

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // An installed 0.1.0 that is running, and an older leftover.
        for (const char* version : {"0.1.0", "0.0.9"}) {
            fs::create_directories(prefix / version / "bin");
            std::ofstream(prefix / version / "VERSION") << version;
        }
        // The target is relative, so it resolves inside the prefix, and the tests read back a bare
        // version name.
        fs::create_directory_symlink("0.1.0", prefix / "current");
    }

    // The archive lies in root, beside the prefix, so it never shows up in a listing of the
    // prefix. Calls with the default name rewrite the same file.
    fs::path archive(const std::vector<ArchiveMember>& members,
                     const char* name = "release.tar.gz") {
        const fs::path file = root / name;
        test::writeArchive(file, members);
        return file;
    }
    // The sentence the install ends with; empty when it succeeded.
    std::string install(const fs::path& file, const std::string& signature,
                        const std::string& version = "0.2.0") {
        try {
            // The lock is held across both staging and switching, and is released on leaving the
            // try block, by return or by throw. The refusal test relies on that, since it calls
            // this helper again for each case.
            PrefixLock lock(prefix);
            stageRelease(prefix, file, signature, key.publicKey, version);
            // The last argument is the running version, which has to survive the cleanup of older
            // folders.
            switchCurrent(prefix, version, "0.1.0");
            return {};
        } catch (const UpdateError& error) {
            // Only UpdateError becomes text; an exception of another type escapes and fails the
            // test.
            return error.what();
        }
    }
};

TEST_F(InstallerTest, ASignedReleaseBecomesCurrentAndOlderOnesGo) {
    const fs::path file = archive(test::releaseMembers("0.2.0"));
    EXPECT_EQ(install(file, key.sign(file)), "");
    EXPECT_EQ(fs::read_symlink(prefix / "current"), "0.2.0");
    // The number after a file is its size: SetUp writes "0.1.0" without a newline, hence 5. The
    // exact list also proves that 0.0.9 is gone and that staging left nothing behind.
    EXPECT_EQ(test::listing(prefix),
              (std::vector<std::string>{"0.1.0/", "0.1.0/VERSION 5", "0.1.0/bin/", "0.2.0/",
                                        "0.2.0/VERSION 6", "0.2.0/bin/", "0.2.0/bin/vorrata 21",
                                        "0.2.0/share/", "0.2.0/share/vorrata.desktop 16",
                                        "current -> 0.2.0"}));
    // The listing shows no permissions, so the executable bit is checked separately.
    EXPECT_TRUE((fs::status(prefix / "0.2.0/bin/vorrata").permissions() & fs::perms::owner_exec) !=
                fs::perms::none);
}

TEST_F(InstallerTest, EveryRefusalLeavesThePrefixAsItWas) {
    const test::SigningKey other = test::SigningKey::make(root, "other");
    // Adds one bad member to an otherwise good release, so that member alone can be the reason for
    // the refusal.
    auto withMember = [](ArchiveMember member) {
        auto members = test::releaseMembers("0.2.0");
        members.push_back(std::move(member));
        return members;
    };
    struct Case {
        const char* name;
        std::vector<ArchiveMember> members;
        // Turns the good archive and its signature into what is installed.
        std::function<std::string(const fs::path&, const std::string&)> tamper;
        std::string message;
    };
    // For cases where the signature must hold, so that the refusal comes from the archive's
    // content and not from the signature check.
    const auto signedAsIs = [](const fs::path&, const std::string& signature) { return signature; };
    const std::string badSignature = kBadSignatureText;
    const std::vector<Case> cases{
        {"a flipped byte", test::releaseMembers("0.2.0"),
         [](const fs::path& file, const std::string& signature) {
             std::string bytes = test::readBytes(file);
             // Flips one bit in the middle and keeps the length, so a size check alone would not
             // notice it.
             bytes[bytes.size() / 2] ^= 1;
             std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
             return signature;
         },
         badSignature},
        {"a truncated body", test::releaseMembers("0.2.0"),
         [](const fs::path& file, const std::string& signature) {
             fs::resize_file(file, fs::file_size(file) - 10);
             return signature;
         },
         badSignature},
        {"a longer body", test::releaseMembers("0.2.0"),
         [](const fs::path& file, const std::string& signature) {
             std::ofstream(file, std::ios::binary | std::ios::app) << "extra";
             return signature;
         },
         badSignature},
        {"no signature", test::releaseMembers("0.2.0"),
         [](const fs::path&, const std::string&) { return std::string(); }, badSignature},
        {"not base64", test::releaseMembers("0.2.0"),
         [](const fs::path&, const std::string&) { return std::string("!!!"); }, badSignature},
        {"another key's signature", test::releaseMembers("0.2.0"),
         [&other](const fs::path& file, const std::string&) { return other.sign(file); },
         badSignature},
        {"a parent part", withMember({"../x", "file", "x"}), signedAsIs,
         "The update archive names a file outside its folder."},
        {"a nested parent part", withMember({"bin/../../x", "file", "x"}), signedAsIs,
         "The update archive names a file outside its folder."},
        {"an absolute path", withMember({"/x", "file", "x"}), signedAsIs,
         "The update archive names a file outside its folder."},
        {"an escaping link", withMember({"lib", "symlink", "", "../../etc"}), signedAsIs,
         "The update archive holds a link that leads outside its folder."},
        {"an absolute link", withMember({"lib", "symlink", "", "/etc"}), signedAsIs,
         "The update archive holds a link that leads outside its folder."},
        {"a hard link", withMember({"bin/again", "hardlink", "", "bin/vorrata"}), signedAsIs,
         "The update archive holds a kind of file it may not hold."},
        {"a device", withMember({"dev", "chardev"}), signedAsIs,
         "The update archive holds a kind of file it may not hold."},
        {"a set-user bit", withMember({"bin/helper", "file", "x", "", 04755}), signedAsIs,
         "The update archive holds a file with elevated permissions."},
        {"one file twice", withMember({"bin/vorrata", "file", "again", "", 0755}), signedAsIs,
         "The update archive names one file twice."},
        {"another version", test::releaseMembers("0.3.0"), signedAsIs,
         "The update archive is not the version it claims to be."},
        {"no program",
         {{"VERSION", "file", "0.2.0"}, {"bin/vorrata", "file", "x", "", 0644}},
         signedAsIs,
         "The update archive holds no program to run."},
        {"signed, but not an archive",
         {},
         [this](const fs::path& file, const std::string&) {
             // Signs again after overwriting the file. With the old signature the case would stop
             // at the signature check and never reach unpacking.
             std::ofstream(file, std::ios::binary | std::ios::trunc) << "plain text";
             return key.sign(file);
         },
         "The update archive is damaged."},
    };
    // Taken once, before the loop, so residue from one refusal would also fail the cases after it.
    const auto before = test::listing(prefix);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = archive(c.members);
        // The argument key.sign(file) is evaluated before tamper runs, so a case that alters the
        // file and returns the signature it was given pairs new bytes with a signature of the old
        // ones.
        const std::string signature = c.tamper(file, key.sign(file));
        EXPECT_EQ(install(file, signature), c.message);
        EXPECT_EQ(test::listing(prefix), before);
    }
}

TEST_F(InstallerTest, SignatureVerdictsMatchOpenssl) {
    const fs::path file = archive(test::releaseMembers("0.2.0"));
    // sign() gives base64 text, which is what install() takes, while verifyEd25519File takes the
    // raw bytes.
    const std::string good = *base64Decode(key.sign(file));
    const fs::path small = root / "small";
    std::ofstream(small) << "x";
    const std::string smallSignature = *base64Decode(key.sign(small));
    std::string flipped = good;
    // An Ed25519 signature is 64 bytes in two halves of 32, so byte 5 lies in the first half.
    flipped[5] ^= 0x20;
    // Besides the good pairs, this mixes each file with the other's signature and cuts one
    // signature to 63 bytes, one short of the fixed length.
    const std::vector<std::pair<fs::path, std::string>> cases{
        {file, good},
        {file, flipped},
        {file, smallSignature},
        {small, smallSignature},
        {small, good},
        {file, good.substr(0, 63)},
        {file, std::string(64, '\0')},
    };
    for (const auto& [subject, signature] : cases) {
        SCOPED_TRACE(subject.filename().string());
        // No verdict is written down here; the check is that both implementations agree on each
        // pair.
        EXPECT_EQ(verifyEd25519File(subject, key.publicKey, signature),
                  key.opensslVerifies(subject, signature));
    }
    // A file that cannot be read must give false; an exception would fail the test.
    EXPECT_FALSE(verifyEd25519File(root / "missing", key.publicKey, good));
}

TEST_F(InstallerTest, ASecondHolderOfThePrefixIsRefused) {
    // Both holders live in one process, so the lock has to refuse a second holder there too. A
    // lock owned by the process as a whole, such as a POSIX fcntl record lock, would let it
    // through.
    PrefixLock first(prefix);
    try {
        PrefixLock second(prefix);
        // Reached only if the second constructor does not throw.
        ADD_FAILURE() << "two holders";
    } catch (const UpdateError& error) {
        EXPECT_STREQ(error.what(), "Another update of this installation is running.");
    }
}

} // namespace
} // namespace vorrata
