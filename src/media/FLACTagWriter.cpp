/*
 * Plans a new FLAC file by walking the old metadata blocks and deciding which to copy, rebuild or
 * drop. Copied blocks stay ranges of the old file, while the comment block and a new picture are
 * built in memory. Old comments are first compared with the fields to write, so a value that
 * already reads the same keeps its stored form; only the remaining fields are written anew.
 * Last-block flags are set at the very end, once the final order is known, and everything after
 * the metadata follows as one copied range.
 */
#include "media/FLACTagWriter.h"

#include "base/UnicodeText.h"
#include "media/ArtworkImage.h"
#include "media/ByteOrder.h"
#include "media/TagText.h"
#include "media/TagWriteError.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace vorrata {
namespace {

// The length in a block header has 24 bits, so a body holds at most 16,777,215 bytes.
constexpr uint32_t kMaxBlockBody = 0xFFFFFF;
constexpr uint8_t kStreamInfo = 0;
constexpr uint8_t kPadding = 1;
constexpr uint8_t kVorbisComment = 4;
constexpr uint8_t kPicture = 6;

// Upper case, because commentKey folds keys to upper case before they are looked up here. LYRICS
// is managed but has no entry in kFieldKeys: it is carried separately, as new or old lyrics, into
// commentBlock.
constexpr std::array<std::string_view, 10> kManagedKeys{
    "TITLE", "ARTIST", "ALBUM",       "ALBUMARTIST", "COMPOSER",
    "GENRE", "DATE",   "TRACKNUMBER", "DISCNUMBER",  "LYRICS"};

// The key of each replaced field, in ReplacedField's order.
constexpr std::array<const char*, 9> kFieldKeys{"TITLE",       "ARTIST",      "ALBUM",
                                                "ALBUMARTIST", "COMPOSER",    "GENRE",
                                                "DATE",        "TRACKNUMBER", "DISCNUMBER"};

// The last-block flag stays clear; plan sets it later. A comment body of 258 bytes gives the
// header 04 00 01 02.
std::string blockHeader(uint8_t type, size_t bodyLength) {
    if (bodyLength > kMaxBlockBody) {
        throwMalformed("block too large");
    }
    std::string header(4, '\0');
    header[0] = static_cast<char>(type);
    header[1] = static_cast<char>(bodyLength >> 16);
    header[2] = static_cast<char>(bodyLength >> 8);
    header[3] = static_cast<char>(bodyLength);
    return header;
}

// Walks the comments of a Vorbis comment body, stopping quietly where a length runs past
// its end: such a body still yields the comments before the damage.
template <typename Visit> void forEachComment(std::string_view body, Visit visit) {
    if (body.size() < 4) {
        return;
    }
    // Held in 64 bits so that the sums below cannot wrap, even for a stated length of 0xFFFFFFFF.
    uint64_t vendor = bytes::le32(body, 0);
    if (4 + vendor + 4 > body.size()) {
        return;
    }
    uint32_t count = bytes::le32(body, static_cast<size_t>(4 + vendor));
    size_t pos = static_cast<size_t>(8 + vendor);
    // The count comes from the file and may be far too high; the bounds checks end the loop when
    // the body runs out.
    for (uint32_t i = 0; i < count; ++i) {
        if (pos + 4 > body.size()) {
            return;
        }
        uint64_t length = bytes::le32(body, pos);
        if (pos + 4 + length > body.size()) {
            return;
        }
        // A visitor returns false to end the walk early.
        if (!visit(body.substr(pos + 4, static_cast<size_t>(length)))) {
            return;
        }
        pos += 4 + static_cast<size_t>(length);
    }
}

// Without an equals sign the whole comment serves as the key, since substr then runs to the end.
std::string commentKey(std::string_view comment) {
    auto equals = comment.find('=');
    return toUpperCase(comment.substr(0, equals));
}

// Invalid UTF-8 sequences become U+FFFD, so the carried-over lyrics are valid text.
std::string validUtf8(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        // A count of 0 marks bytes that cannot start a sequence: continuation bytes, 0xC0 and 0xC1
        // (overlong forms) and those above 0xF4 (past U+10FFFF).
        size_t count = lead < 0x80                    ? 1
                       : lead >= 0xC2 && lead <= 0xDF ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
        bool valid = count > 0 && i + count <= text.size();
        for (size_t k = 1; valid && k < count; ++k) {
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        // Some leads narrow the second byte: E0 and F0 would otherwise allow overlong forms, ED
        // surrogates, and F4 code points above U+10FFFF.
        if (valid && count >= 3) {
            auto second = static_cast<unsigned char>(text[i + 1]);
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second > 0x9F) &&
                    !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second > 0x8F);
        }
        if (valid) {
            out.append(text.substr(i, count));
            i += count;
        } else {
            // Only one byte is skipped, so valid text right after a broken lead survives: 41 C3 42
            // becomes A, U+FFFD, B. A sequence cut off at the end, such as E2 82, yields two
            // replacements.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

bool isManaged(std::string_view key) {
    return std::find(kManagedKeys.begin(), kManagedKeys.end(), key) != kManagedKeys.end();
}

// The old comments to keep, raw and in order: those of keys the writer does not manage, and
// every comment of a field whose value, as the scan reads it (the key's first comment that is
// not blank), is what `written` puts there, so it keeps its stored form. Takes those fields
// out of `written`, and gives a changed track or disc number the total the file gave it.
std::vector<std::string> keptComments(std::string_view body, std::vector<WrittenField>& written) {
    // The values are views into `body`, which must outlive this map.
    std::map<std::string, std::string_view> firstValues;
    forEachComment(body, [&](std::string_view comment) {
        const auto equals = comment.find('=');
        if (equals != std::string_view::npos) {
            const auto value = comment.substr(equals + 1);
            if (!trimTagText(value).empty()) {
                // try_emplace leaves an earlier entry alone: from "ARTIST= ", "ARTIST=A" and
                // "ARTIST=B" the value is A, as the blank one never gets here.
                firstValues.try_emplace(commentKey(comment), value);
            }
        }
        return true;
    });
    std::set<std::string> keptKeys;
    std::vector<WrittenField> replaced;
    for (WrittenField& field : written) {
        const std::string key = kFieldKeys[static_cast<size_t>(field.field)];
        const auto found = firstValues.find(key);
        const auto stored = found == firstValues.end()
                                ? std::nullopt
                                : std::optional<std::string_view>(found->second);
        if (stored && readsAs(field, *stored)) {
            // Keeping the key keeps all its comments, so a second ARTIST survives when the first
            // already matches.
            keptKeys.insert(key);
            continue;
        }
        field.text = replacingText(field, stored);
        replaced.push_back(std::move(field));
    }
    written = std::move(replaced);
    std::vector<std::string> kept;
    // A second pass is needed because the keys to keep are known only after every field was
    // compared. LYRICS never enters keptKeys, so old lyrics are dropped here and return only
    // through commentBlock.
    forEachComment(body, [&](std::string_view comment) {
        const std::string key = commentKey(comment);
        if (!isManaged(key) || keptKeys.count(key) != 0) {
            kept.emplace_back(comment);
        }
        return true;
    });
    return kept;
}

// The Vorbis comment block of FLACTagWriter::vorbisCommentBlock, with `written` as the fields.
std::string commentBlock(const std::vector<WrittenField>& written, const TagFields& fields,
                         const std::optional<std::string>& oldLyrics,
                         const std::vector<std::string>& keptComments) {
    std::vector<std::string> comments = keptComments;
    for (const auto& field : written) {
        comments.push_back(std::string(kFieldKeys[static_cast<size_t>(field.field)]) + "=" +
                           field.text);
    }
    // A null pointer means no LYRICS comment is written at all.
    if (const std::string* lyrics =
            writtenText(fields.replacesLyrics() ? fields.lyrics : oldLyrics)) {
        comments.push_back("LYRICS=" + *lyrics);
    }

    static constexpr std::string_view kVendor = "Vorrata";
    std::string body;
    bytes::appendLe32(body, static_cast<uint32_t>(kVendor.size()));
    body += kVendor;
    bytes::appendLe32(body, static_cast<uint32_t>(comments.size()));
    for (const auto& comment : comments) {
        // Checked for each comment before its size is narrowed to 32 bits; blockHeader checks the
        // sum.
        if (comment.size() > kMaxBlockBody) {
            throwMalformed("block too large");
        }
        bytes::appendLe32(body, static_cast<uint32_t>(comment.size()));
        body += comment;
    }
    return blockHeader(kVorbisComment, body.size()) + body;
}

// One metadata block of the new file. `built` decides whether its body comes from `body` or from
// the range in the old file.
struct KeptBlock {
    std::string header;      // own copy, so the last-block flag can change
    uint64_t bodyOffset = 0; // in the old file
    uint64_t bodyLength = 0;
    std::string body; // for blocks built here
    bool built = false;
};

} // namespace

std::optional<std::string> FLACTagWriter::existingLyrics(std::string_view body) {
    std::optional<std::string> lyrics;
    forEachComment(body, [&](std::string_view comment) {
        auto equals = comment.find('=');
        if (equals != std::string_view::npos && commentKey(comment) == "LYRICS") {
            // The first LYRICS comment ends the search even when its value is empty, which gives
            // an empty string and not nullopt.
            lyrics = validUtf8(comment.substr(equals + 1));
            return false;
        }
        return true;
    });
    return lyrics;
}

std::vector<std::string> FLACTagWriter::unmanagedComments(std::string_view body) {
    std::vector<std::string> kept;
    forEachComment(body, [&](std::string_view comment) {
        // Unlike keptComments, this drops managed keys without comparing any values.
        if (!isManaged(commentKey(comment))) {
            kept.emplace_back(comment);
        }
        return true;
    });
    return kept;
}

std::string FLACTagWriter::vorbisCommentBlock(const TagFields& fields,
                                              const std::optional<std::string>& oldLyrics,
                                              const std::vector<std::string>& keptComments) {
    // Writes all the fields writtenFields yields, with no comparison against stored values; plan
    // calls commentBlock directly with the reduced list.
    return commentBlock(writtenFields(fields), fields, oldLyrics, keptComments);
}

std::string FLACTagWriter::pictureBlock(std::string_view artwork) {
    ArtworkImage image = ArtworkImage::prepare(artwork);
    std::string body;
    // Picture type 3 is the front cover.
    bytes::appendBe32(body, 3);
    std::string_view mime = image.mimeType();
    bytes::appendBe32(body, static_cast<uint32_t>(mime.size()));
    body += mime;
    for (int i = 0; i < 5; ++i) {
        bytes::appendBe32(body, 0); // description length, width, height, depth, colours
    }
    // This bounds the image before the narrowing cast. The fields around it count too: with
    // "image/png" they take 41 bytes, so blockHeader accepts at most 16,777,174 bytes of PNG.
    if (image.bytes.size() > kMaxBlockBody) {
        throwMalformed("block too large");
    }
    bytes::appendBe32(body, static_cast<uint32_t>(image.bytes.size()));
    body += image.bytes;
    return blockHeader(kPicture, body.size()) + body;
}

RewritePlan FLACTagWriter::plan(const ByteSource& source, const TagFields& fields) {
    const uint64_t size = source.size();
    if (size < 5 || source.read(0, 4) != "fLaC") {
        throwMalformed("not flac");
    }
    std::optional<KeptBlock> streamInfo;
    std::vector<KeptBlock> others;
    std::vector<KeptBlock> pictures;
    std::optional<std::string> oldComments;
    uint64_t offset = 4;
    bool first = true;
    // `offset` never passes `size`, because each block's end is checked before it is taken over,
    // so the unsigned subtraction cannot wrap.
    while (size - offset >= 4) {
        std::string header = source.read(offset, 4);
        const bool last = (static_cast<unsigned char>(header[0]) & 0x80) != 0;
        const uint8_t type = static_cast<unsigned char>(header[0]) & 0x7F;
        const uint64_t length =
            (static_cast<uint64_t>(static_cast<unsigned char>(header[1])) << 16) |
            (static_cast<uint64_t>(static_cast<unsigned char>(header[2])) << 8) |
            static_cast<unsigned char>(header[3]);
        const uint64_t end = offset + 4 + length;
        if (end > size) {
            throwMalformed("bad block len");
        }
        // Decoders need STREAMINFO first; a file without it is not one we can vouch for.
        if ((type == kStreamInfo) != first) {
            throwMalformed("streaminfo not first");
        }
        KeptBlock block{header, offset + 4, length, {}, false};
        switch (type) {
        case kStreamInfo:
            streamInfo = std::move(block);
            break;
        case kPadding:
            break;
        case kVorbisComment:
            oldComments = source.read(offset + 4, static_cast<size_t>(length));
            break;
        case kPicture:
            pictures.push_back(std::move(block));
            break;
        default:
            others.push_back(std::move(block));
            break;
        }
        offset = end;
        first = false;
        if (last) {
            break;
        }
    }
    // Reached when the loop never ran, as with fewer than four bytes after the marker.
    if (!streamInfo) {
        throwMalformed("streaminfo not first");
    }

    std::optional<std::string> oldLyrics;
    std::vector<std::string> kept;
    // Starts as the full list; keptComments then takes out what the file already says. Without an
    // old comment block the list is written as it is.
    std::vector<WrittenField> written = writtenFields(fields);
    if (oldComments) {
        oldLyrics = existingLyrics(*oldComments);
        kept = keptComments(*oldComments, written);
    }
    std::vector<KeptBlock> blocks;
    blocks.push_back(std::move(*streamInfo));
    for (auto& block : others) {
        blocks.push_back(std::move(block));
    }
    // Splits a complete block into header and body, so the flag pass below treats it like a copied
    // one.
    auto builtBlock = [](std::string bytes) {
        KeptBlock block;
        block.header = bytes.substr(0, 4);
        block.body = bytes.substr(4);
        block.built = true;
        return block;
    };
    blocks.push_back(builtBlock(commentBlock(written, fields, oldLyrics, kept)));
    // New artwork replaces every old picture, whatever its type; otherwise they all stay, in their
    // old order.
    if (fields.replacesArtwork()) {
        blocks.push_back(builtBlock(pictureBlock(*fields.artwork)));
    } else {
        for (auto& block : pictures) {
            blocks.push_back(std::move(block));
        }
    }

    RewritePlan plan;
    plan.append("fLaC");
    for (size_t i = 0; i < blocks.size(); ++i) {
        auto& block = blocks[i];
        // Copied headers may still carry the old flag, so it is cleared on each block and set only
        // on the final one: a closing comment block starts with 0x84, any other with 0x04.
        block.header[0] = static_cast<char>((static_cast<unsigned char>(block.header[0]) & 0x7F) |
                                            (i + 1 == blocks.size() ? 0x80 : 0));
        plan.append(std::move(block.header));
        if (block.built) {
            plan.append(std::move(block.body));
        } else {
            plan.appendSource(block.bodyOffset, block.bodyLength);
        }
    }
    // `offset` now stands just past the last block read, so this range carries the audio frames
    // and whatever follows them.
    plan.appendSource(offset, size - offset);
    return plan;
}

void FLACTagWriter::write(const TagFields& fields, const std::filesystem::path& path) const {
    rewriteTagFile(path, ".flac", fields, &FLACTagWriter::plan);
}

} // namespace vorrata
