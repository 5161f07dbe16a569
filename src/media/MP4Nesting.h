#pragma once

#include <cstdint>

namespace vorrata {

class ByteSource;

/**
 * How deep the atoms of an MP4 file nest. Real files nest about ten deep; a hostile one can
 * nest tens of thousands deep, which overflows the stack of any parser that recurses, the
 * tag reader's included, so such a file is refused before any parser sees it.
 */
namespace MP4Nesting {

/** The deepest nesting of atoms accepted; a top-level atom is at depth 1. */
inline constexpr int kMaxDepth = 64;

/**
 * Whether a container atom of `source` lies deeper than kMaxDepth. Walks the container types
 * the tag reader descends into (moov, trak, mdia, minf, stbl, stsd, udta, meta, ilst, moof,
 * traf) without recursion, reading only atom headers; a child is followed even where it
 * claims to run past its parent, as a reader might, and a level ends at an atom whose size
 * cannot be right. Throws what `source` throws. Any thread.
 */
[[nodiscard]] bool exceedsLimit(const ByteSource& source);

} // namespace MP4Nesting

} // namespace vorrata
