/*
 * Converts the first audio stream of a file to AAC in an M4A container. Pipeline opens the input,
 * encoder and output in its constructor, and run then moves the sound through them: packets are
 * decoded, converted to planar float, collected in a FIFO, cut into encoder frames and written as
 * packets. The FIFO is needed because decoded frames and encoder frames differ in length. At the
 * end each stage is flushed in that same order, since every one may still hold samples for the
 * next. Failures are thrown, and a partly written destination is left in place.
 */
#include "lib/ffmpeg/AacTranscode.h"

#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FfmpegHandles.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cerrno>

namespace vorrata {
namespace {

using Kind = TranscodeError::Kind;

// Stands in when the stream states no sample rate.
constexpr int kDefaultRate = 44'100;
constexpr int kDefaultChannels = 2;

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// `code` is the FFmpeg error number that isDiskFull looks at; 0 means the failure has none.
[[noreturn]] void fail(Kind kind, const std::string& message, int code = 0) {
    throw TranscodeError(kind, message, code);
}

struct OutputDeleter {
    void operator()(AVFormatContext* context) const noexcept {
        // After a complete run `pb` is already null and closing it again does nothing; after a
        // failure this closes the unfinished file.
        if (!(context->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* fifo) const noexcept { av_audio_fifo_free(fifo); }
};

// Good for one run: flushing leaves the decoder and encoder at their end.
class Pipeline {
public:
    Pipeline(const std::filesystem::path& source, const std::filesystem::path& destination,
             int64_t bitrateKbps) {
        // The order matters: the encoder takes its rate and channel count from the input, and the
        // output copies its stream parameters from the opened encoder.
        openInput(source);
        openEncoder(bitrateKbps);
        openOutput(destination);
    }

    void run() {
        FfmpegPtr<AVPacket> packet(av_packet_alloc());
        FfmpegPtr<AVFrame> frame(av_frame_alloc());
        if (!packet || !frame) {
            throw std::bad_alloc();
        }
        while (true) {
            int rc = av_read_frame(mInput.get(), packet.get());
            if (rc == AVERROR_EOF) {
                break;
            }
            if (rc < 0) {
                fail(Kind::WriteFailed, "reader failed: " + errorText(rc), rc);
            }
            if (packet->stream_index != mStreamIndex) {
                av_packet_unref(packet.get());
                continue;
            }
            // The decoder has room for the packet, because receiveFrames emptied it after the
            // previous one. A packet it rejects ends the run, so no gap goes unnoticed into the
            // copy.
            rc = avcodec_send_packet(mDecoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (rc < 0) {
                fail(Kind::WriteFailed, "reader failed: " + errorText(rc), rc);
            }
            receiveFrames(frame.get());
        }
        // A null packet tells the decoder that the input is over, so it hands out the frames it
        // still holds.
        avcodec_send_packet(mDecoder.get(), nullptr);
        receiveFrames(frame.get());
        flushConverter();
        // Comes before the trailer, so a source found too short does not become a finished file.
        checkLength();
        drainFifo(true);
        // A null frame makes the encoder release its delayed packets, which writePackets then
        // collects.
        int rc = avcodec_send_frame(mEncoder.get(), nullptr);
        if (rc < 0) {
            fail(Kind::WriteFailed, "append failed: " + errorText(rc), rc);
        }
        writePackets();
        // Writes the index of the file, without which players cannot read it.
        rc = av_write_trailer(mOutput.get());
        if (rc < 0) {
            fail(Kind::WriteFailed, "writer did not complete: " + errorText(rc), rc);
        }
        // Closed here and not left to OutputDeleter, which ignores the result: the last buffered
        // bytes may be written only now, and a full disk would go unseen.
        rc = avio_closep(&mOutput->pb);
        if (rc < 0) {
            fail(Kind::WriteFailed, "writer did not complete: " + errorText(rc), rc);
        }
    }

private:
    void openInput(const std::filesystem::path& source) {
        AVFormatContext* raw = nullptr;
        int rc = avformat_open_input(&raw, source.c_str(), nullptr, nullptr);
        if (rc < 0) {
            throw FfmpegError("cannot open " + source.string(), rc);
        }
        // Taken over only after success, as avformat_open_input frees the context itself when it
        // fails.
        mInput.reset(raw);
        rc = avformat_find_stream_info(raw, nullptr);
        if (rc < 0) {
            throw FfmpegError("cannot read the streams of " + source.string(), rc);
        }
        // The first audio stream wins; other streams, cover pictures included, are skipped in run.
        for (unsigned i = 0; i < raw->nb_streams; ++i) {
            if (raw->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                mStreamIndex = static_cast<int>(i);
                break;
            }
        }
        if (mStreamIndex < 0) {
            throw TranscodeError(Kind::NoAudioTrack, "no audio track");
        }
        AVStream* stream = raw->streams[mStreamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!decoder) {
            fail(Kind::PipelineSetupFailed, "reader failed to start: no decoder for the stream");
        }
        mDecoder.reset(avcodec_alloc_context3(decoder));
        if (!mDecoder) {
            throw std::bad_alloc();
        }
        rc = avcodec_parameters_to_context(mDecoder.get(), stream->codecpar);
        if (rc >= 0) {
            mDecoder->pkt_timebase = stream->time_base;
            // The encoder holds the one thread it has; a second one lets decoders that can
            // (FLAC) decode the next frames meanwhile. Output is the same either way.
            mDecoder->thread_count = 2;
            rc = avcodec_open2(mDecoder.get(), decoder, nullptr);
        }
        if (rc < 0) {
            fail(Kind::PipelineSetupFailed, "reader failed to start: " + errorText(rc), rc);
        }
        // The copy keeps the source's rate and channel count. A rate the encoder does not accept
        // is not replaced here; opening the encoder fails instead.
        mRate = stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : kDefaultRate;
        mChannels = stream->codecpar->ch_layout.nb_channels != 0
                        ? stream->codecpar->ch_layout.nb_channels
                        : kDefaultChannels;
        // Turns the stated duration into samples: 10000 ticks of 1/1000 s at 44100 Hz give 441000.
        // Without a duration or a rate it stays 0, which turns checkLength off.
        if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE &&
            stream->codecpar->sample_rate > 0) {
            mDeclaredSamples = av_rescale_q(stream->duration, stream->time_base,
                                            AVRational{1, stream->codecpar->sample_rate});
        }
    }

    void openEncoder(int64_t bitrateKbps) {
        const AVCodec* encoder = avcodec_find_encoder_by_name("aac");
        if (!encoder) {
            fail(Kind::PipelineSetupFailed, "cannot add writer input");
        }
        mEncoder.reset(avcodec_alloc_context3(encoder));
        if (!mEncoder) {
            throw std::bad_alloc();
        }
        // Planar float is the format FFmpeg's own AAC encoder takes, so the converter and the FIFO
        // use it as well.
        mEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        mEncoder->sample_rate = mRate;
        // Derived from the count alone: 2 gives stereo, 6 gives 5.1. The converter maps the
        // source's layout onto it.
        av_channel_layout_default(&mEncoder->ch_layout, mChannels);
        mEncoder->bit_rate = bitrateKbps * 1000;
        // One tick is one sample, which lets mNextPts simply count samples.
        mEncoder->time_base = AVRational{1, mRate};
        // The container wants the decoder setup in its sample description, not in-band.
        mEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int rc = avcodec_open2(mEncoder.get(), encoder, nullptr);
        if (rc < 0) {
            fail(Kind::PipelineSetupFailed, "cannot add writer input");
        }
        mFrameSize = mEncoder->frame_size > 0 ? mEncoder->frame_size : 1024;
        // A starting size only; the FIFO grows when a write needs more.
        mFifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, mChannels, mFrameSize * 2));
        if (!mFifo) {
            throw std::bad_alloc();
        }
    }

    void openOutput(const std::filesystem::path& destination) {
        AVFormatContext* raw = nullptr;
        // "ipod" is FFmpeg's name for its M4A muxer; naming it makes the result independent of the
        // destination's extension.
        int rc = avformat_alloc_output_context2(&raw, nullptr, "ipod", destination.c_str());
        if (rc < 0 || !raw) {
            fail(Kind::PipelineSetupFailed, "writer failed to start: " + errorText(rc), rc);
        }
        mOutput.reset(raw);
        AVStream* stream = avformat_new_stream(raw, nullptr);
        if (!stream) {
            throw std::bad_alloc();
        }
        rc = avcodec_parameters_from_context(stream->codecpar, mEncoder.get());
        if (rc < 0) {
            fail(Kind::PipelineSetupFailed, "writer failed to start: " + errorText(rc), rc);
        }
        stream->time_base = mEncoder->time_base;
        // Empties a file that already exists at the destination.
        rc = avio_open(&raw->pb, destination.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            fail(Kind::PipelineSetupFailed, "writer failed to start: " + errorText(rc), rc);
        }
        rc = avformat_write_header(raw, nullptr);
        if (rc < 0) {
            fail(Kind::PipelineSetupFailed, "writer failed to start: " + errorText(rc), rc);
        }
        mOutStream = stream;
    }

    // Built from the first decoded frame, because only that shows the sample format the decoder
    // really delivers.
    void ensureConverter(const AVFrame* frame) {
        if (mConverter) {
            return;
        }
        AVChannelLayout in{};
        // A layout without speaker positions carries just a count, so the usual layout for it is
        // assumed; a count of 0 is taken as mono.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            frame->ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&in, std::max(1, frame->ch_layout.nb_channels));
        } else {
            av_channel_layout_copy(&in, &frame->ch_layout);
        }
        SwrContext* swr = nullptr;
        int rc = swr_alloc_set_opts2(&swr, &mEncoder->ch_layout, AV_SAMPLE_FMT_FLTP, mRate, &in,
                                     static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                     0, nullptr);
        av_channel_layout_uninit(&in);
        if (rc >= 0) {
            rc = swr_init(swr);
        }
        if (rc < 0) {
            swr_free(&swr);
            fail(Kind::PipelineSetupFailed, "cannot add reader output");
        }
        mConverter.reset(swr);
    }

    void receiveFrames(AVFrame* frame) {
        while (true) {
            int rc = avcodec_receive_frame(mDecoder.get(), frame);
            // EAGAIN means the decoder wants another packet, EOF that it is fully drained. Both
            // are normal ends of the loop.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            if (rc < 0) {
                fail(Kind::WriteFailed, "reader failed: " + errorText(rc), rc);
            }
            // Counted as decoded, before any resampling, so it can be compared with
            // mDeclaredSamples.
            mDecodedSamples += frame->nb_samples;
            ensureConverter(frame);
            convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            av_frame_unref(frame);
            // Run after every frame, which leaves less than one encoder frame in the FIFO.
            drainFifo(false);
        }
    }

    // Null input with a count of 0 makes the converter give out what it has held back.
    void convert(const uint8_t** input, int count) {
        // An upper bound that includes samples buffered from earlier calls; swr_convert may return
        // fewer.
        int room = swr_get_out_samples(mConverter.get(), count);
        if (room <= 0) {
            return;
        }
        // The buffer only grows: after 4096 samples a call for 1152 reuses it and one for 4608
        // replaces it. The new one is allocated before the old is freed, so a failed allocation
        // leaves mScratch valid for the destructor.
        if (room > mScratchSamples) {
            uint8_t** planes = nullptr;
            if (av_samples_alloc_array_and_samples(&planes, nullptr, mChannels, room,
                                                   AV_SAMPLE_FMT_FLTP, 0) < 0) {
                throw std::bad_alloc();
            }
            freeScratch();
            mScratch = planes;
            mScratchSamples = room;
        }
        int got = swr_convert(mConverter.get(), mScratch, room, input, count);
        if (got < 0) {
            fail(Kind::WriteFailed, "reader failed: " + errorText(got), got);
        }
        if (got > 0 &&
            av_audio_fifo_write(mFifo.get(), reinterpret_cast<void**>(mScratch), got) < got) {
            throw std::bad_alloc();
        }
    }

    void flushConverter() {
        // There is no converter when not a single frame was decoded.
        if (mConverter) {
            convert(nullptr, 0);
        }
    }

    // A FLAC cut short decodes "successfully" up to the cut; the length its header declares
    // tells it from a whole file, and a shortened copy must never be served as the song.
    void checkLength() const {
        // Allows a shortfall of one encoder frame: with 441000 declared and frames of 1024, 439976
        // decoded samples pass and 439975 fail.
        if (mDeclaredSamples > 0 && mDecodedSamples + mFrameSize < mDeclaredSamples) {
            fail(Kind::WriteFailed, "reader failed: the source ends before its stated length");
        }
    }

    // Whole encoder frames; the last, shorter one only at the end.
    void drainFifo(bool atEnd) {
        FfmpegPtr<AVFrame> frame(av_frame_alloc());
        if (!frame) {
            throw std::bad_alloc();
        }
        // With 2500 samples waiting and frames of 1024, two frames go out and 452 samples stay for
        // the next call; at the end those 452 go out as a short frame.
        while (av_audio_fifo_size(mFifo.get()) >= mFrameSize ||
               (atEnd && av_audio_fifo_size(mFifo.get()) > 0)) {
            int count = std::min(av_audio_fifo_size(mFifo.get()), mFrameSize);
            // Set anew on each pass, since av_frame_unref clears them and av_frame_get_buffer
            // needs the count, format and layout to size the planes.
            frame->nb_samples = count;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = mRate;
            av_channel_layout_copy(&frame->ch_layout, &mEncoder->ch_layout);
            if (av_frame_get_buffer(frame.get(), 0) < 0) {
                throw std::bad_alloc();
            }
            av_audio_fifo_read(mFifo.get(), reinterpret_cast<void**>(frame->data), count);
            // Timestamps follow from the samples sent, 0, 1024, 2048 and so on, and not from the
            // source's own.
            frame->pts = mNextPts;
            mNextPts += count;
            // The encoder keeps its own reference to the data, so the frame can be released before
            // the result is checked.
            int rc = avcodec_send_frame(mEncoder.get(), frame.get());
            av_frame_unref(frame.get());
            if (rc < 0) {
                fail(Kind::WriteFailed, "append failed: " + errorText(rc), rc);
            }
            writePackets();
        }
    }

    void writePackets() {
        FfmpegPtr<AVPacket> packet(av_packet_alloc());
        if (!packet) {
            throw std::bad_alloc();
        }
        while (true) {
            int rc = avcodec_receive_packet(mEncoder.get(), packet.get());
            // An encoder may need several frames before its first packet, so getting none is
            // normal.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
                return;
            }
            if (rc < 0) {
                fail(Kind::WriteFailed, "append failed: " + errorText(rc), rc);
            }
            // avformat_write_header may have replaced the time base that openOutput suggested, so
            // the stream's present one is used.
            av_packet_rescale_ts(packet.get(), mEncoder->time_base, mOutStream->time_base);
            packet->stream_index = mOutStream->index;
            // Takes over the packet's data and leaves it blank, ready for the next pass.
            rc = av_interleaved_write_frame(mOutput.get(), packet.get());
            if (rc < 0) {
                fail(Kind::WriteFailed, "append failed: " + errorText(rc), rc);
            }
        }
    }

    void freeScratch() {
        if (mScratch) {
            // All planes share one allocation that starts at the first; the array of pointers is a
            // second one. av_freep also clears the pointer, so a repeated call does nothing.
            av_freep(&mScratch[0]);
            av_freep(&mScratch);
        }
    }

public:
    ~Pipeline() { freeScratch(); }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

private:
    FfmpegPtr<AVFormatContext> mInput;
    FfmpegPtr<AVCodecContext> mDecoder;
    FfmpegPtr<AVCodecContext> mEncoder;
    FfmpegPtr<SwrContext> mConverter;
    std::unique_ptr<AVFormatContext, OutputDeleter> mOutput;
    std::unique_ptr<AVAudioFifo, FifoDeleter> mFifo;
    // Owned by mOutput.
    AVStream* mOutStream = nullptr;
    // A plain pointer that the destructor frees; it is still null if the constructor throws.
    uint8_t** mScratch = nullptr;
    int mScratchSamples = 0;
    int mStreamIndex = -1;
    int mRate = kDefaultRate;
    int mChannels = kDefaultChannels;
    int mFrameSize = 1024;
    int64_t mNextPts = 0;
    int64_t mDeclaredSamples = 0;
    int64_t mDecodedSamples = 0;
};

} // namespace

bool TranscodeError::isDiskFull() const noexcept {
    // A used-up disk quota counts as a full disk. AVERROR turns an errno value into FFmpeg's
    // negative form.
    return mCode == AVERROR(ENOSPC) || mCode == AVERROR(EDQUOT);
}

void transcodeToAac(const std::filesystem::path& source, const std::filesystem::path& destination,
                    int64_t bitrateKbps) {
    // Returning normally means that the trailer was written and the file closed without an error.
    Pipeline pipeline(source, destination, bitrateKbps);
    pipeline.run();
}

} // namespace vorrata
