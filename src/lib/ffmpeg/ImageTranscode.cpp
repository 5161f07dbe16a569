/*
 * Turns an encoded image held in memory into a JPEG, also in memory. decodeFirstPicture feeds the
 * bytes to libavformat through a custom reader and returns the first decoded frame;
 * encodeImageAsJpeg converts that frame's pixel format at the same size and encodes it. Each
 * FFmpeg object gets an owning handle as soon as it is valid, so the many throwing exits release
 * what was built so far.
 */
#include "lib/ffmpeg/ImageTranscode.h"

#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FfmpegHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <new>
#include <memory>

namespace vorrata {
namespace {

// A view and a read position. It does not own the bytes, so the caller's image has to outlive the
// decoding.
struct MemoryReader {
    std::string_view bytes;
    size_t position = 0;
};

// FFmpeg calls this whenever its buffer runs empty. An image of 100000 bytes read with a size of
// 65536 gives 65536, then 34464, then AVERROR_EOF; the end is reported by that code and not by a
// count of 0.
int readPacket(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<MemoryReader*>(opaque);
    size_t left = reader->bytes.size() - reader->position;
    if (left == 0) {
        return AVERROR_EOF;
    }
    size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, reader->bytes.data() + reader->position, count);
    reader->position += count;
    return static_cast<int>(count);
}

[[noreturn]] void fail(int code, const char* what) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw FfmpegError(std::string(what) + ": " + text, code);
}

FfmpegPtr<AVFrame> decodeFirstPicture(std::string_view imageBytes) {
    MemoryReader reader{imageBytes, 0};
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) {
        throw std::bad_alloc();
    }
    // The context keeps the address of the local reader, which therefore must outlive it. With no
    // seek callback, the input can only be read from front to back.
    AVIOContext* rawIo =
        avio_alloc_context(buffer, kBufferSize, 0, &reader, &readPacket, nullptr, nullptr);
    if (rawIo == nullptr) {
        // Without a context nothing owns the buffer yet; once there is one, its deleter frees
        // both.
        av_free(buffer);
        throw std::bad_alloc();
    }
    FfmpegPtr<AVIOContext> io(rawIo);

    AVFormatContext* rawInput = avformat_alloc_context();
    if (rawInput == nullptr) {
        throw std::bad_alloc();
    }
    rawInput->pb = io.get();
    // Marks pb as the caller's, so closing the input leaves it to the io handle.
    rawInput->flags |= AVFMT_FLAG_CUSTOM_IO;
    int rc = avformat_open_input(&rawInput, nullptr, nullptr, nullptr);
    if (rc < 0) {
        fail(rc, "cannot open image"); // avformat_open_input freed the context
    }
    // Declared after io, so it is destroyed first and the input is closed while its byte source
    // still exists.
    FfmpegPtr<AVFormatContext> input(rawInput);
    rc = avformat_find_stream_info(input.get(), nullptr);
    if (rc < 0) {
        fail(rc, "cannot read image");
    }
    int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
        fail(stream, "no picture in image");
    }
    const AVCodecParameters* parameters = input->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr) {
        fail(AVERROR_DECODER_NOT_FOUND, "no decoder for image");
    }
    FfmpegPtr<AVCodecContext> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0) {
        throw std::bad_alloc();
    }
    rc = avcodec_open2(decoder.get(), codec, nullptr);
    if (rc < 0) {
        fail(rc, "cannot open image decoder");
    }
    FfmpegPtr<AVPacket> packet(av_packet_alloc());
    FfmpegPtr<AVFrame> frame(av_frame_alloc());
    if (!packet || !frame) {
        throw std::bad_alloc();
    }
    bool flushing = false;
    // Asks for a picture before supplying data, and reads another packet only when the decoder
    // answers EAGAIN. Packets of other streams are dropped.
    while (true) {
        rc = avcodec_receive_frame(decoder.get(), frame.get());
        if (rc == 0) {
            return frame;
        }
        // Once flushing, the decoder can get no more input, so anything but a picture is final. An
        // image cut short ends here with AVERROR_EOF.
        if (rc != AVERROR(EAGAIN) || flushing) {
            fail(rc, "cannot decode image");
        }
        rc = av_read_frame(input.get(), packet.get());
        if (rc == AVERROR_EOF) {
            flushing = true;
            // A null packet makes the decoder hand out a picture it is still holding back.
            avcodec_send_packet(decoder.get(), nullptr);
            continue;
        }
        if (rc < 0) {
            fail(rc, "cannot read image");
        }
        if (packet->stream_index == stream) {
            rc = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            if (rc < 0 && rc != AVERROR(EAGAIN)) {
                fail(rc, "cannot decode image");
            }
        } else {
            av_packet_unref(packet.get());
        }
    }
}

} // namespace

std::string encodeImageAsJpeg(std::string_view imageBytes) {
    FfmpegPtr<AVFrame> picture = decodeFirstPicture(imageBytes);
    if (picture->width <= 0 || picture->height <= 0) {
        fail(AVERROR_INVALIDDATA, "image has no size");
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        fail(AVERROR_ENCODER_NOT_FOUND, "no JPEG encoder");
    }
    FfmpegPtr<AVCodecContext> encoder(avcodec_alloc_context3(codec));
    if (!encoder) {
        throw std::bad_alloc();
    }
    encoder->width = picture->width;
    encoder->height = picture->height;
    // Full-range YUV with chroma at full resolution, so colour detail is not halved as it would be
    // with 4:2:0.
    encoder->pix_fmt = AV_PIX_FMT_YUVJ444P;
    encoder->time_base = AVRational{1, 25};
    // Selects a fixed quantiser in place of a target bit rate. The quality is given in lambda
    // units, hence the factor on the quantiser of 2; lower values mean finer quality and larger
    // files.
    encoder->flags |= AV_CODEC_FLAG_QSCALE;
    encoder->global_quality = FF_QP2LAMBDA * 2;
    int rc = avcodec_open2(encoder.get(), codec, nullptr);
    if (rc < 0) {
        fail(rc, "cannot open JPEG encoder");
    }

    FfmpegPtr<AVFrame> converted(av_frame_alloc());
    if (!converted) {
        throw std::bad_alloc();
    }
    converted->format = encoder->pix_fmt;
    converted->width = picture->width;
    converted->height = picture->height;
    // Sizes the planes from the format, width and height, which must be set before this call.
    rc = av_frame_get_buffer(converted.get(), 0);
    if (rc < 0) {
        fail(rc, "cannot allocate picture");
    }
    FfmpegPtr<SwsContext> scale(sws_getContext(
        picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
        picture->width, picture->height, encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scale) {
        fail(AVERROR(EINVAL), "cannot convert picture");
    }
    sws_scale(scale.get(), picture->data, picture->linesize, 0, picture->height, converted->data,
              converted->linesize);
    // With a fixed quantiser the encoder takes the quality from each frame, so it is set here as
    // well as on the context.
    converted->quality = encoder->global_quality;
    converted->pts = 0;

    rc = avcodec_send_frame(encoder.get(), converted.get());
    if (rc < 0) {
        fail(rc, "cannot encode JPEG");
    }
    // Ends the input after the single frame, so the encoder gives out its packet without waiting
    // for more.
    avcodec_send_frame(encoder.get(), nullptr);
    FfmpegPtr<AVPacket> packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    rc = avcodec_receive_packet(encoder.get(), packet.get());
    if (rc < 0) {
        fail(rc, "cannot encode JPEG");
    }
    // Copies the bytes, since the packet frees its data when this function returns.
    std::string jpeg(reinterpret_cast<const char*>(packet->data),
                     static_cast<size_t>(packet->size));
    return jpeg;
}

} // namespace vorrata
