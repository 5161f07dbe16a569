/*
 * Makes release archives, signing keys and folder listings for tests, running python3 and openssl
 * as child processes. A member list becomes a tar on disk, and a key then signs that file or
 * checks a signature over it. The steps hand data to each other as files, so an archive has to be
 * written before it is signed, and a key needs its pem from make before it can sign or verify. A
 * failed child process becomes a gtest failure, except in opensslVerifies, where it is the answer.
 */
#include "ReleaseFixture.h"

#include "base/Base64.h"
#include "support/FileBytes.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <fstream>

namespace vorrata::test {

namespace fs = std::filesystem;

namespace {

// With `python3 -c`, sys.argv[1] is the archive path and sys.argv[2] the JSON list. Members are
// written from memory, so names and link targets need not exist on disk. info.size must be set
// before addfile, which copies just that many bytes.
const char* kTarScript = R"(
import io, json, sys, tarfile
members = json.loads(sys.argv[2])
with tarfile.open(sys.argv[1], "w:gz", format=tarfile.GNU_FORMAT) as tar:
    for m in members:
        info = tarfile.TarInfo(m["name"])
        info.mode = m["mode"]
        data = m["data"].encode("latin-1")
        kinds = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE,
                 "hardlink": tarfile.LNKTYPE, "chardev": tarfile.CHRTYPE}
        info.type = kinds[m["type"]]
        info.linkname = m["target"]
        if m["type"] == "file":
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
        else:
            tar.addfile(info)
)";

} // namespace

std::vector<ArchiveMember> releaseMembers(const std::string& version) {
    return {
        {"VERSION", "file", version + "\n", "", 0644},
        {"bin", "dir", "", "", 0755},
        {"bin/vorrata", "file", "#!/bin/sh\necho " + version + "\n", "", 0755},
        {"share/vorrata.desktop", "file", "[Desktop Entry]\n", "", 0644},
    };
}

// File data crosses the JSON as Latin-1: byte 0xE9 becomes U+00E9 and the script's latin-1
// encoding turns it back into 0xE9. Reading it as UTF-8 here would spoil binary data.
void writeArchive(const fs::path& file, const std::vector<ArchiveMember>& members) {
    QJsonArray list;
    for (const auto& m : members) {
        list.append(QJsonObject{
            {"name", QString::fromStdString(m.name)},
            {"type", QString::fromStdString(m.type)},
            {"data", QString::fromLatin1(m.data.data(), static_cast<qsizetype>(m.data.size()))},
            {"target", QString::fromStdString(m.target)},
            {"mode", m.mode}});
    }
    const auto result =
        runProcess({"python3", "-c", kTarScript, file.string(),
                    QJsonDocument(list).toJson(QJsonDocument::Compact).toStdString()});
    // ASSERT_EQ returns from this function only, so the calling test carries on after a failure
    // unless it checks for one.
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

SigningKey SigningKey::make(const fs::path& folder, const std::string& name) {
    SigningKey key;
    key.pem = folder / (name + ".pem");
    auto made =
        runProcess({"openssl", "genpkey", "-algorithm", "ed25519", "-out", key.pem.string()});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    const fs::path der = folder / (name + ".pub.der");
    made = runProcess({"openssl", "pkey", "-in", key.pem.string(), "-pubout", "-outform", "DER",
                       "-out", der.string()});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    // An Ed25519 key in this form takes 44 bytes, a 12-byte prefix and then the key, so substr
    // starts at 12. With fewer than 32 bytes the subtraction would wrap around, hence the empty
    // key.
    const std::string bytes = readBytes(der);
    // The raw key is the last 32 bytes of the SubjectPublicKeyInfo.
    key.publicKey = bytes.size() >= 32 ? bytes.substr(bytes.size() - 32) : std::string();
    return key;
}

std::string SigningKey::sign(const fs::path& file) const {
    const fs::path out = file.string() + ".sig";
    const auto result = runProcess({"openssl", "pkeyutl", "-sign", "-inkey", pem.string(), "-rawin",
                                    "-in", file.string(), "-out", out.string()});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return base64Encode(readBytes(out));
}

bool SigningKey::opensslVerifies(const fs::path& file, const std::string& signature) const {
    const fs::path sig = file.string() + ".check";
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // openssl opens the file.
    std::ofstream(sig, std::ios::binary) << signature;
    const auto result = runProcess({"openssl", "pkeyutl", "-verify", "-inkey", pem.string(),
                                    "-rawin", "-in", file.string(), "-sigfile", sig.string()});
    return result.exitCode == 0;
}

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code error;
    // With the error code overloads a missing folder gives the end iterator, and so an empty list
    // instead of an exception.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const auto relative = it->path().lexically_relative(folder).string();
        // Only a .lock directly in the folder is left out; one further down, such as a/.lock, is
        // listed.
        if (relative == ".lock") {
            continue;
        }
        // Links are tested first because is_regular_file follows them and would report a link to a
        // file as that file.
        if (it->is_symlink()) {
            out.push_back(relative + " -> " + fs::read_symlink(it->path()).string());
        } else if (it->is_regular_file()) {
            out.push_back(relative + " " + std::to_string(it->file_size()));
        } else {
            out.push_back(relative + "/");
        }
    }
    // Directory order is unspecified, so sorting is what lets two listings be compared.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace vorrata::test
