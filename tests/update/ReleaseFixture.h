#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vorrata::test {

/** One member of a release archive made for a test. */
struct ArchiveMember {
    ArchiveMember(std::string name, std::string type = "file", std::string data = {},
                  std::string target = {}, int mode = 0644)
        : name(std::move(name)), type(std::move(type)), data(std::move(data)),
          target(std::move(target)), mode(mode) {}

    std::string name;
    std::string type;   // file, dir, symlink, hardlink, chardev
    std::string data;   // a file's bytes
    std::string target; // a link's target
    int mode;
};

/** A release's usual members: VERSION reading `version` and an executable bin/vorrata. */
std::vector<ArchiveMember> releaseMembers(const std::string& version);

/** Writes a gzip-compressed tar of `members` with Python's tarfile. */
void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveMember>& members);

/** A signing key made with `openssl genpkey`, in a folder of its own. */
struct SigningKey {
    std::filesystem::path pem;
    std::string publicKey; // the 32 raw bytes

    static SigningKey make(const std::filesystem::path& folder, const std::string& name);
    /** The base64 signature of the whole file by `openssl pkeyutl -sign -rawin`. */
    [[nodiscard]] std::string sign(const std::filesystem::path& file) const;
    /** What `openssl pkeyutl -verify -rawin` says of `signature` (raw bytes) over `file`. */
    [[nodiscard]] bool opensslVerifies(const std::filesystem::path& file,
                                       const std::string& signature) const;
};

/** Every path under `folder`, relative, with link targets and file sizes, sorted. */
std::vector<std::string> listing(const std::filesystem::path& folder);

} // namespace vorrata::test
