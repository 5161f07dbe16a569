#pragma once

#include <QByteArray>

#include <optional>

namespace vorrata::AvatarJPEG {

/**
 * A profile picture ready to upload: the first picture of `bytes`, decoded through
 * ImageDecode (JPEG, PNG, WebP, GIF or BMP by content, within its allocation limit), turned
 * upright, its long side at most 1024 pixels (never enlarged), transparency laid on black,
 * encoded as JPEG at `quality` (0 to 1). Absent when any step fails. Never throws. Any thread.
 */
[[nodiscard]] std::optional<QByteArray> prepare(const QByteArray& bytes, double quality);

} // namespace vorrata::AvatarJPEG
