#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The one spelling a music folder is stored and compared in, and the folders a scan walks.
 * A song's path is its folder's path followed by names, so a folder spelled two ways (through
 * a link, with "..") would give each of its songs two paths, and with them two library rows.
 * Pure functions over the file system as it stands; any thread.
 */
namespace MusicFolders {

/**
 * `path` made absolute, with its symbolic links resolved as far as it exists, without "." or
 * ".." components and without a trailing slash (but for "/" itself). Empty for an empty path.
 * Never throws but bad_alloc.
 */
[[nodiscard]] std::string canonical(std::string_view path);

/** Whether canonical `folder` is `outer` or lies inside it (both canonical). Never throws. */
[[nodiscard]] bool isWithin(std::string_view folder, std::string_view outer) noexcept;

/**
 * The first of `folders` (compared in canonical form) that canonical `folder` equals or lies
 * inside; absent when it is outside them all. Never throws but bad_alloc.
 */
[[nodiscard]] std::optional<std::string> covering(const std::vector<std::string>& folders,
                                                  std::string_view folder);

/**
 * The folders a scan of `folders` walks: each in canonical form, once, without those that
 * lie inside another, in the order given. Never throws but bad_alloc.
 */
[[nodiscard]] std::vector<std::string> scanRoots(const std::vector<std::string>& folders);

} // namespace MusicFolders
} // namespace vorrata
