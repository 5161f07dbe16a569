/*
 * Reads tags, bit rate, sample rate and duration from a container's headers. probeAudioFile opens
 * the file, lets FFmpeg detect the streams and passes the context to formatFacts, which only reads
 * it, so a caller that already has a file open can use formatFacts alone.
 */
#include "lib/ffmpeg/FormatProbe.h"

#include "lib/ffmpeg/FfmpegHandles.h"
#include "lib/ffmpeg/FormatFacts.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace vorrata {
namespace {

std::string errorText(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

// FFmpeg's own warnings about odd but readable files (a cover without an end marker, a
// duration estimated from the bit rate) would flood standard error during a scan.
void quietLibraryWarnings() {
    // The log level is global to FFmpeg, so it is set once per process even when several threads
    // probe at the same time.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

// Turns NaN, infinity and negative values into 0, which stands for an unknown duration.
double finiteOrZero(double value) {
    return std::isfinite(value) && value > 0 ? value : 0.0;
}

} // namespace

AudioStreamFacts formatFacts(const AVFormatContext& format) {
    const AVFormatContext* context = &format;
    AudioStreamFacts facts;
    const AVDictionaryEntry* entry = nullptr;
    // Passing the last entry back continues after it. The loop ends with entry null, which the
    // stream's tag loop below needs to start from the front.
    while ((entry = av_dict_get(context->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        facts.tags.emplace_back(entry->key, entry->value);
    }

    const AVStream* audio = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            audio = context->streams[i];
            break;
        }
    }
    if (audio != nullptr) {
        facts.hasAudio = true;
        facts.bitRate = std::max<int64_t>(0, audio->codecpar->bit_rate);
        if (audio->codecpar->sample_rate > 0) {
            facts.sampleRate = audio->codecpar->sample_rate;
        }
        // ADTS and ID3-tagged streams keep their tags on the stream, not the container.
        if (facts.tags.empty()) {
            while ((entry = av_dict_get(audio->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) !=
                   nullptr) {
                facts.tags.emplace_back(entry->key, entry->value);
            }
        }
        if (audio->duration != AV_NOPTS_VALUE && audio->duration > 0) {
            // The stream counts in its own time base: 441000 units of 1/44100 s give 10 seconds.
            facts.durationSeconds =
                finiteOrZero(static_cast<double>(audio->duration) * av_q2d(audio->time_base));
        }
    }
    // The container's duration is only a fallback for a stream without a usable one. It counts
    // microseconds, so 10000000 gives 10 seconds.
    if (facts.durationSeconds == 0 && context->duration != AV_NOPTS_VALUE) {
        facts.durationSeconds = finiteOrZero(static_cast<double>(context->duration) / AV_TIME_BASE);
    }
    return facts;
}

AudioStreamFacts probeAudioFile(const std::filesystem::path& path) {
    quietLibraryWarnings();
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        throw FfmpegError("cannot open " + path.string() + ": " + errorText(rc), rc);
    }
    // Ownership starts only after a successful open, as avformat_open_input frees the context
    // itself when it fails. From here on a throw closes the file.
    FfmpegPtr<AVFormatContext> context(raw);
    rc = avformat_find_stream_info(context.get(), nullptr);
    if (rc < 0) {
        throw FfmpegError("cannot read streams of " + path.string() + ": " + errorText(rc), rc);
    }

    return formatFacts(*context);
}

} // namespace vorrata
