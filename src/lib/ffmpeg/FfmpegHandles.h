#pragma once

// Owning handles for FFmpeg's objects, private to this folder: FFmpeg's types never appear in
// the wrapper's public headers.

#include "lib/ffmpeg/FfmpegCalls.h"

#include <memory>

namespace vorrata {

/** Frees each FFmpeg object with the call that matches how this folder creates it. */
struct FfmpegDeleter {
    /** Format contexts here are always inputs opened with `avformat_open_input`. */
    void operator()(AVFormatContext* context) const noexcept { avformat_close_input(&context); }
    void operator()(AVCodecContext* context) const noexcept { avcodec_free_context(&context); }
    void operator()(AVPacket* packet) const noexcept { av_packet_free(&packet); }
    void operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }
    void operator()(SwrContext* context) const noexcept { swr_free(&context); }
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
    /** A custom reader's context, with the `av_malloc` buffer it was given. */
    void operator()(AVIOContext* io) const noexcept {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

template <typename T> using FfmpegPtr = std::unique_ptr<T, FfmpegDeleter>;

} // namespace vorrata
