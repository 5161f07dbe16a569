#include "lib/ffmpeg/AudioStreamReader.h"

#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FormatFacts.h"
#include "lib/ffmpeg/Mp3PlayableLength.h"
#include "lib/ffmpeg/PlainFormat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "base/Log.h"
#include "lib/ffmpeg/FfmpegHandles.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * What every reader of one file shares. Output index i is the i-th frame `read` delivers;
 * a packet's first sample sits at output index (its timestamp in samples − `startSamples`)
 * for timestamp layouts, or at its index entry's `first` for scanned ones. Samples that
 * fall before 0 or at/after `length` are the encoder's delay and padding.
 */
struct AudioStreamLayout {
    struct Entry {
        int64_t pos;   // byte position of the packet
        int64_t first; // output index of its first decoded sample (negative inside the delay)
    };
    bool byTimestamp = false;
    int64_t startSamples = 0; // timestamp layouts: the stream's start in samples
    int64_t length = 0;
    int64_t preroll = 0;        // samples decoded before a seek target so the decoder settles
    std::vector<Entry> entries; // scanned layouts, in file order
};

namespace {

// Lossy decoders need a few frames before the target to rebuild their state (MP3's bit
// reservoir, the overlapping transforms of MP3 and AAC); 8192 samples covers both.
constexpr int64_t kLossyPreroll = 8192;

bool isPcm(AVCodecID id) {
    return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
}

// FFmpeg's own messages go through our log facade, errors only: decoders report every
// damaged frame as a warning, and a damaged frame already becomes silence here.
void forwardFfmpegLog(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[1024];
    int prefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    if (!text.empty()) {
        log("AudioStreamReader", text);
    }
}

void routeFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&forwardFfmpegLog); });
}

} // namespace

namespace {

// The file a format context reads, opened here so that its first bytes can name the demuxer;
// closed after the context, which leaves it open.
struct FileInputCloser {
    void operator()(AVIOContext* io) const noexcept { avio_closep(&io); }
};

// Up to `size` bytes of the file at `offset`, through its reader; the reader's position moves.
std::string readAt(AVIOContext* io, uint64_t offset, size_t size) {
    std::string bytes(size, '\0');
    if (avio_seek(io, static_cast<int64_t>(offset), SEEK_SET) < 0) {
        return {};
    }
    const int got =
        avio_read(io, reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(size));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

} // namespace

struct AudioStreamContexts {
    std::unique_ptr<AVIOContext, FileInputCloser> input;
    FfmpegPtr<AVFormatContext> format;
    FfmpegPtr<AVCodecContext> codec;
    FfmpegPtr<SwrContext> swr;
    FfmpegPtr<AVPacket> packet{av_packet_alloc()};
    FfmpegPtr<AVFrame> frame{av_frame_alloc()};
    AVStream* stream = nullptr;
    int channels = 0;
    std::vector<float> converted; // the last decoded frame, interleaved
    int64_t convertedStart = 0;   // output index of converted[0]
    int64_t convertedFrames = 0;

    int64_t toSamples(int64_t ts) const {
        return av_rescale_q(ts, stream->time_base, AVRational{1, codec->sample_rate});
    }
    int64_t toTimestamp(int64_t samples) const {
        return av_rescale_q(samples, AVRational{1, codec->sample_rate}, stream->time_base);
    }
};

namespace {

std::unique_ptr<AudioStreamContexts> openContexts(const std::string& path) {
    routeFfmpegLog();
    auto c = std::make_unique<AudioStreamContexts>();
    if (!c->packet || !c->frame) {
        throw FfmpegError("out of memory opening " + path, AVERROR(ENOMEM));
    }
    AVIOContext* input = nullptr;
    int rc = avio_open2(&input, path.c_str(), AVIO_FLAG_READ, nullptr, nullptr);
    if (rc < 0) {
        throw FfmpegError("cannot open " + path, rc);
    }
    c->input.reset(input);
    // Trying every format FFmpeg knows on a file costs more than the rest of opening it; a
    // file that plainly is FLAC or MP3 goes straight to its demuxer. The look reads what the
    // opener reads first anyway.
    const AVInputFormat* demuxer = nullptr;
    const std::string_view plain =
        plainDemuxer([&](uint64_t offset, size_t size) { return readAt(input, offset, size); });
    if (!plain.empty()) {
        demuxer = av_find_input_format(std::string(plain).c_str());
    }
    if ((rc = static_cast<int>(avio_seek(input, 0, SEEK_SET))) < 0) {
        throw FfmpegError("cannot open " + path, rc);
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) {
        throw FfmpegError("out of memory opening " + path, AVERROR(ENOMEM));
    }
    raw->pb = input;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Bounded probing: a damaged or hostile file cannot make the opener read for long.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "probesize", "2097152", 0);
    av_dict_set(&options, "analyzeduration", "2000000", 0);
    rc = avformat_open_input(&raw, path.c_str(), demuxer, &options); // frees `raw` on failure
    av_dict_free(&options);
    if (rc < 0) {
        throw FfmpegError("cannot open " + path, rc);
    }
    c->format.reset(raw);
    // A FLAC stream's header states what the stream information would hold (rate, length, no
    // bit rate); the channels and sample format the decoder takes from the same header as it
    // opens. Every other file has its packets looked at.
    const bool headerStates = plain == "flac";
    // A cover picture is a stream of its own to FFmpeg, which the stream information would
    // decode whole to learn its size; nothing here ever decodes it, so it is taken for data of
    // no codec, which needs no decoder.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if ((raw->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            raw->streams[i]->codecpar->codec_type = AVMEDIA_TYPE_DATA;
            raw->streams[i]->codecpar->codec_id = AV_CODEC_ID_NONE;
        }
    }
    if (!headerStates && (rc = avformat_find_stream_info(raw, nullptr)) < 0) {
        throw FfmpegError("cannot read the streams of " + path, rc);
    }
    const AVCodec* decoder = nullptr;
    int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (headerStates && index < 0) {
        // Without a channel count no stream counts as the best: the FLAC stream is the audio.
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (raw->streams[i]->codecpar->codec_id == AV_CODEC_ID_FLAC) {
                index = static_cast<int>(i);
                decoder = avcodec_find_decoder(AV_CODEC_ID_FLAC);
                break;
            }
        }
    }
    if (index < 0 || !decoder) {
        throw FfmpegError("no decodable audio stream in " + path, index < 0 ? index : 0);
    }
    c->stream = raw->streams[index];
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            raw->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    c->codec.reset(avcodec_alloc_context3(decoder));
    if (!c->codec) {
        throw FfmpegError("out of memory opening " + path, AVERROR(ENOMEM));
    }
    if ((rc = avcodec_parameters_to_context(c->codec.get(), c->stream->codecpar)) < 0) {
        throw FfmpegError("bad codec parameters in " + path, rc);
    }
    // We trim delay and padding ourselves from the packet layout, also after seeks where
    // the demuxer no longer marks them.
    c->codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    c->codec->pkt_timebase = c->stream->time_base;
    if ((rc = avcodec_open2(c->codec.get(), decoder, nullptr)) < 0) {
        throw FfmpegError("cannot open the decoder for " + path, rc);
    }
    // What the stream information would have learnt from the decoder, the opened decoder
    // knows now.
    if (headerStates &&
        (rc = avcodec_parameters_from_context(c->stream->codecpar, c->codec.get())) < 0) {
        throw FfmpegError("cannot read the streams of " + path, rc);
    }
    if (c->codec->sample_rate <= 0 || c->codec->ch_layout.nb_channels <= 0) {
        throw FfmpegError("no sample rate or channel count in " + path);
    }
    c->channels = c->codec->ch_layout.nb_channels == 1 ? 1 : 2;
    return c;
}

void readSkipSamples(const AVPacket* packet, int64_t& skipStart, int64_t& skipEnd) {
    size_t size = 0;
    const uint8_t* data = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (data && size >= 8) {
        skipStart += AV_RL32(data);
        skipEnd += AV_RL32(data + 4);
    }
}

// Counts the samples of a packet whose duration the demuxer does not know by decoding it.
int64_t decodedSamples(AudioStreamContexts& c, const AVPacket* packet) {
    int64_t samples = 0;
    if (avcodec_send_packet(c.codec.get(), packet) < 0) {
        return 0;
    }
    while (avcodec_receive_frame(c.codec.get(), c.frame.get()) >= 0) {
        samples += c.frame->nb_samples;
        av_frame_unref(c.frame.get());
    }
    return samples;
}

std::shared_ptr<AudioStreamLayout> scanLayout(AudioStreamContexts& c, const std::string& path) {
    auto layout = std::make_shared<AudioStreamLayout>();
    layout->preroll = kLossyPreroll;
    int64_t raw = 0;
    int64_t skipStart = 0;
    int64_t skipEnd = 0;
    std::vector<int64_t> starts;
    AVPacket* packet = c.packet.get();
    int rc = 0;
    while ((rc = av_read_frame(c.format.get(), packet)) >= 0) {
        if (packet->stream_index == c.stream->index) {
            if (packet->pos < 0) {
                av_packet_unref(packet);
                throw FfmpegError("packets without a position in " + path);
            }
            layout->entries.push_back({packet->pos, raw});
            int64_t samples =
                packet->duration > 0 ? c.toSamples(packet->duration) : decodedSamples(c, packet);
            raw += samples;
            readSkipSamples(packet, skipStart, skipEnd);
        }
        av_packet_unref(packet);
    }
    if (rc != AVERROR_EOF) {
        throw FfmpegError("cannot read " + path, rc);
    }
    avcodec_flush_buffers(c.codec.get());
    for (auto& entry : layout->entries) {
        entry.first -= skipStart;
    }
    layout->length = std::max<int64_t>(0, raw - skipStart - skipEnd);
    return layout;
}

// Lossless files and MP4 state their exact count: no scan, seeks by timestamp.
std::shared_ptr<AudioStreamLayout> statedLayout(AudioStreamContexts& c) {
    AVCodecID id = c.codec->codec_id;
    bool lossless = id == AV_CODEC_ID_FLAC || isPcm(id);
    bool mp4 = std::strstr(c.format->iformat->name, "mp4") != nullptr;
    if (!(lossless || mp4) || c.stream->duration == AV_NOPTS_VALUE || c.stream->duration <= 0) {
        return nullptr;
    }
    auto layout = std::make_shared<AudioStreamLayout>();
    layout->byTimestamp = true;
    int64_t start = c.stream->start_time == AV_NOPTS_VALUE ? 0 : c.stream->start_time;
    layout->startSamples = c.toSamples(start);
    layout->length = c.toSamples(c.stream->duration);
    layout->preroll = lossless ? 0 : kLossyPreroll;
    return layout;
}

// An MP3's info frame (Xing or Info with the encoder's delay and padding) states the count
// exactly, and it is what the demuxer's own trimming follows, so where there is one it is the
// length: the library can then measure the file without reading it through, and playback
// delivers the same count even when the frames that follow disagree (a cut file ends in
// silence).
std::optional<int64_t> infoFrameLength(const AudioStreamContexts& c, const std::string& path) {
    if (c.codec->codec_id != AV_CODEC_ID_MP3 || std::strcmp(c.format->iformat->name, "mp3") != 0) {
        return std::nullopt;
    }
    // Read through the open file, which is left where the demuxer had it.
    AVIOContext* io = c.format->pb;
    const int64_t size = avio_size(io);
    const int64_t position = avio_tell(io);
    if (size <= 0 || position < 0) {
        return std::nullopt;
    }
    auto stated =
        readMp3PlayableLength(static_cast<uint64_t>(size), [&](uint64_t offset, size_t count) {
            return readAt(io, offset, count);
        });
    if (avio_seek(io, position, SEEK_SET) < 0) {
        throw FfmpegError("cannot read " + path);
    }
    if (!stated || stated->sampleRate != c.codec->sample_rate) {
        return std::nullopt;
    }
    return stated->samples;
}

int64_t playableLength(int64_t length, const std::string& path) {
    if (length <= 0) {
        throw FfmpegError("no audio frames in " + path);
    }
    return length;
}

std::shared_ptr<AudioStreamLayout> makeLayout(AudioStreamContexts& c, const std::string& path) {
    if (auto layout = statedLayout(c)) {
        return layout;
    }
    // The scan also yields the byte index that makes seeks exact.
    auto layout = scanLayout(c, path);
    if (auto stated = infoFrameLength(c, path)) {
        layout->length = *stated;
    }
    int rc = av_seek_frame(c.format.get(), c.stream->index, 0, AVSEEK_FLAG_BYTE);
    if (rc < 0) {
        throw FfmpegError("cannot rewind " + path, rc);
    }
    return layout;
}

// The length makeLayout arrives at, without the scan where the file states it.
int64_t measureLength(AudioStreamContexts& c, const std::string& path) {
    if (auto layout = statedLayout(c)) {
        return playableLength(layout->length, path);
    }
    if (auto stated = infoFrameLength(c, path)) {
        return playableLength(*stated, path);
    }
    return playableLength(scanLayout(c, path)->length, path);
}

} // namespace

std::unique_ptr<AudioStreamReader> AudioStreamReader::open(const std::string& path) {
    auto contexts = openContexts(path);
    auto layout = makeLayout(*contexts, path);
    return std::unique_ptr<AudioStreamReader>(
        new AudioStreamReader(path, std::move(layout), std::move(contexts)));
}

AudioStreamLength AudioStreamReader::measure(const std::string& path, AudioStreamFacts* facts) {
    auto contexts = openContexts(path);
    if (facts != nullptr) {
        *facts = formatFacts(*contexts->format);
    }
    const int64_t frames = measureLength(*contexts, path);
    return {frames, contexts->codec->sample_rate};
}

AudioStreamReader::AudioStreamReader(std::string path,
                                     std::shared_ptr<const AudioStreamLayout> layout,
                                     std::unique_ptr<AudioStreamContexts> contexts)
    : mPath(std::move(path)), mLayout(std::move(layout)), mContexts(std::move(contexts)) {
    seek(0);
}

AudioStreamReader::~AudioStreamReader() = default;

std::unique_ptr<AudioStreamReader> AudioStreamReader::reopen() const {
    return std::unique_ptr<AudioStreamReader>(
        new AudioStreamReader(mPath, mLayout, openContexts(mPath)));
}

int AudioStreamReader::sampleRate() const noexcept {
    return mContexts->codec->sample_rate;
}

int AudioStreamReader::channels() const noexcept {
    return mContexts->channels;
}

int64_t AudioStreamReader::length() const noexcept {
    return mLayout->length;
}

void AudioStreamReader::seek(int64_t frame) {
    auto& c = *mContexts;
    mNext = std::clamp<int64_t>(frame, 0, mLayout->length);
    c.convertedFrames = 0;
    mDraining = false;
    mFinished = false;
    avcodec_flush_buffers(c.codec.get());
    int64_t from = mNext - mLayout->preroll;
    int rc = 0;
    if (mLayout->byTimestamp) {
        // Any packet at or before the target will do; MP4 keeps its priming samples in
        // packets stamped before the stream's start, which this also reaches.
        int64_t target = c.toTimestamp(from + mLayout->startSamples);
        rc = avformat_seek_file(c.format.get(), c.stream->index, INT64_MIN, target, target, 0);
        mPacketStart = 0;
    } else {
        const auto& entries = mLayout->entries;
        auto it = std::upper_bound(
            entries.begin(), entries.end(), from,
            [](int64_t value, const AudioStreamLayout::Entry& e) { return value < e.first; });
        mEntryCursor = it == entries.begin() ? 0 : static_cast<size_t>(it - entries.begin() - 1);
        int64_t pos = entries.empty() ? 0 : entries[mEntryCursor].pos;
        rc = av_seek_frame(c.format.get(), c.stream->index, pos, AVSEEK_FLAG_BYTE);
        mPacketStart = entries.empty() ? 0 : entries[mEntryCursor].first;
    }
    if (rc < 0) {
        throw FfmpegError("cannot seek in " + mPath, rc);
    }
}

size_t AudioStreamReader::read(float* out, size_t frames) {
    auto& c = *mContexts;
    const int ch = c.channels;
    size_t done = 0;
    while (done < frames && mNext < mLayout->length) {
        int64_t bufferEnd = c.convertedStart + c.convertedFrames;
        if (c.convertedFrames > 0 && mNext < bufferEnd) {
            int64_t want =
                std::min<int64_t>(static_cast<int64_t>(frames - done), mLayout->length - mNext);
            if (mNext < c.convertedStart) {
                // A packet the decoder refused left a hole: silence keeps the length.
                int64_t gap = std::min(want, c.convertedStart - mNext);
                std::fill_n(out + done * ch, gap * ch, 0.0f);
                done += gap;
                mNext += gap;
                continue;
            }
            int64_t n = std::min(want, bufferEnd - mNext);
            std::memcpy(out + done * ch, c.converted.data() + (mNext - c.convertedStart) * ch,
                        n * ch * sizeof(float));
            done += n;
            mNext += n;
            continue;
        }
        if (!decodeMore()) {
            // The decoder ended early (a truncated file): pad to the promised length.
            int64_t n =
                std::min<int64_t>(static_cast<int64_t>(frames - done), mLayout->length - mNext);
            std::fill_n(out + done * ch, n * ch, 0.0f);
            done += n;
            mNext += n;
        }
    }
    return done;
}

bool AudioStreamReader::decodeMore() {
    auto& c = *mContexts;
    while (!mFinished) {
        int rc = avcodec_receive_frame(c.codec.get(), c.frame.get());
        if (rc >= 0) {
            takeFrame();
            if (c.convertedStart + c.convertedFrames > mNext) {
                return true;
            }
            continue;
        }
        if (rc == AVERROR_EOF) {
            mFinished = true;
            break;
        }
        if (rc != AVERROR(EAGAIN)) {
            mFinished = true;
            break;
        }
        if (!sendNextPacket()) {
            mFinished = true;
        }
    }
    return false;
}

bool AudioStreamReader::sendNextPacket() {
    auto& c = *mContexts;
    if (mDraining) {
        return false;
    }
    AVPacket* packet = c.packet.get();
    while (true) {
        int rc = av_read_frame(c.format.get(), packet);
        if (rc == AVERROR_EOF) {
            mDraining = true;
            avcodec_send_packet(c.codec.get(), nullptr);
            return true;
        }
        if (rc < 0) {
            throw FfmpegError("cannot read " + mPath, rc);
        }
        if (packet->stream_index != c.stream->index) {
            av_packet_unref(packet);
            continue;
        }
        if (mLayout->byTimestamp) {
            if (packet->pts != AV_NOPTS_VALUE) {
                mPacketStart = c.toSamples(packet->pts) - mLayout->startSamples;
            }
        } else {
            const auto& entries = mLayout->entries;
            if (mEntryCursor < entries.size() && entries[mEntryCursor].pos == packet->pos) {
                mPacketStart = entries[mEntryCursor++].first;
            } else {
                auto it = std::lower_bound(
                    entries.begin(), entries.end(), packet->pos,
                    [](const AudioStreamLayout::Entry& e, int64_t pos) { return e.pos < pos; });
                if (it != entries.end() && it->pos == packet->pos) {
                    mPacketStart = it->first;
                    mEntryCursor = static_cast<size_t>(it - entries.begin()) + 1;
                }
            }
        }
        rc = avcodec_send_packet(c.codec.get(), packet);
        av_packet_unref(packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            // A damaged packet: its samples become the hole that `read` fills with silence.
            continue;
        }
        return true;
    }
}

void AudioStreamReader::takeFrame() {
    auto& c = *mContexts;
    AVFrame* frame = c.frame.get();
    const int n = frame->nb_samples;
    if (!c.swr) {
        AVChannelLayout in{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            frame->ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        } else {
            av_channel_layout_copy(&in, &frame->ch_layout);
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, c.channels);
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, frame->sample_rate, &in,
                                     static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                     0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (rc < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            av_frame_unref(frame);
            throw FfmpegError("cannot convert the samples of " + mPath, rc);
        }
        c.swr.reset(swr);
    }
    c.converted.resize(static_cast<size_t>(n) * c.channels);
    auto* outPlane = reinterpret_cast<uint8_t*>(c.converted.data());
    int got = swr_convert(c.swr.get(), &outPlane, n,
                          const_cast<const uint8_t**>(frame->extended_data), n);
    av_frame_unref(frame);
    c.convertedStart = mPacketStart;
    c.convertedFrames = std::max(got, 0);
    mPacketStart += n;
}

} // namespace vorrata
