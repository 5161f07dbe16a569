/*
 * Expands one list of library and function pairs into an enumerator and a callable object per
 * function, while FfmpegCalls.cpp expands the same list into the lookup table. An entry's position
 * in the list is what ties the three together, so a function is added or removed in that one
 * place. A call such as av_read_frame(context, packet) enters Call::operator(), which asks
 * ffmpegLibraries() for the address stored at the function's Id and calls through it with the type
 * declared in FFmpeg's header. The objects hold no state; the loaded addresses live in the one
 * FfmpegLibraries instance, which the first call creates.
 */
#pragma once

// Every FFmpeg function this folder calls, reached through FFmpeg's libraries opened on first
// use instead of by the loader at start-up: they and the codec libraries they need cost tens of
// milliseconds before main on every start, though nothing on the way to the window uses them.
//
// Each function has an object of the same name in this namespace. An unqualified call inside
// the namespace finds the object before FFmpeg's own declaration (and an object takes no
// argument-dependent lookup), so call sites read as plain FFmpeg; as the program does not link
// FFmpeg, a call this list misses fails to link. A call made when the libraries cannot be
// loaded throws FfmpegError, through the same paths as a file FFmpeg cannot open.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "lib/ffmpeg/FfmpegLibraries.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// X(library, function) for each function, the library being a ffmpeg_calls::Library.
#define VORRATA_FFMPEG_FUNCTIONS(X)                                                                \
    X(Avformat, av_find_best_stream)                                                               \
    X(Avformat, av_find_input_format)                                                              \
    X(Avformat, av_interleaved_write_frame)                                                        \
    X(Avformat, av_read_frame)                                                                     \
    X(Avformat, av_seek_frame)                                                                     \
    X(Avformat, av_write_trailer)                                                                  \
    X(Avformat, avformat_alloc_context)                                                            \
    X(Avformat, avformat_alloc_output_context2)                                                    \
    X(Avformat, avformat_close_input)                                                              \
    X(Avformat, avformat_find_stream_info)                                                         \
    X(Avformat, avformat_free_context)                                                             \
    X(Avformat, avformat_new_stream)                                                               \
    X(Avformat, avformat_open_input)                                                               \
    X(Avformat, avformat_seek_file)                                                                \
    X(Avformat, avformat_write_header)                                                             \
    X(Avformat, avio_alloc_context)                                                                \
    X(Avformat, avio_closep)                                                                       \
    X(Avformat, avio_context_free)                                                                 \
    X(Avformat, avio_open)                                                                         \
    X(Avformat, avio_open2)                                                                        \
    X(Avformat, avio_read)                                                                         \
    X(Avformat, avio_seek)                                                                         \
    X(Avformat, avio_size)                                                                         \
    X(Avcodec, av_packet_alloc)                                                                    \
    X(Avcodec, av_packet_free)                                                                     \
    X(Avcodec, av_packet_get_side_data)                                                            \
    X(Avcodec, av_packet_rescale_ts)                                                               \
    X(Avcodec, av_packet_unref)                                                                    \
    X(Avcodec, avcodec_alloc_context3)                                                             \
    X(Avcodec, avcodec_find_decoder)                                                               \
    X(Avcodec, avcodec_find_encoder)                                                               \
    X(Avcodec, avcodec_find_encoder_by_name)                                                       \
    X(Avcodec, avcodec_flush_buffers)                                                              \
    X(Avcodec, avcodec_free_context)                                                               \
    X(Avcodec, avcodec_open2)                                                                      \
    X(Avcodec, avcodec_parameters_from_context)                                                    \
    X(Avcodec, avcodec_parameters_to_context)                                                      \
    X(Avcodec, avcodec_receive_frame)                                                              \
    X(Avcodec, avcodec_receive_packet)                                                             \
    X(Avcodec, avcodec_send_frame)                                                                 \
    X(Avcodec, avcodec_send_packet)                                                                \
    X(Avutil, av_audio_fifo_alloc)                                                                 \
    X(Avutil, av_audio_fifo_free)                                                                  \
    X(Avutil, av_audio_fifo_read)                                                                  \
    X(Avutil, av_audio_fifo_size)                                                                  \
    X(Avutil, av_audio_fifo_write)                                                                 \
    X(Avutil, av_channel_layout_copy)                                                              \
    X(Avutil, av_channel_layout_default)                                                           \
    X(Avutil, av_channel_layout_uninit)                                                            \
    X(Avutil, av_dict_free)                                                                        \
    X(Avutil, av_dict_get)                                                                         \
    X(Avutil, av_dict_set)                                                                         \
    X(Avutil, av_frame_alloc)                                                                      \
    X(Avutil, av_frame_free)                                                                       \
    X(Avutil, av_frame_get_buffer)                                                                 \
    X(Avutil, av_frame_unref)                                                                      \
    X(Avutil, av_free)                                                                             \
    X(Avutil, av_freep)                                                                            \
    X(Avutil, av_log_format_line2)                                                                 \
    X(Avutil, av_log_set_callback)                                                                 \
    X(Avutil, av_log_set_level)                                                                    \
    X(Avutil, av_malloc)                                                                           \
    X(Avutil, av_rescale_q)                                                                        \
    X(Avutil, av_samples_alloc_array_and_samples)                                                  \
    X(Avutil, av_strerror)                                                                         \
    X(Swresample, swr_alloc_set_opts2)                                                             \
    X(Swresample, swr_convert)                                                                     \
    X(Swresample, swr_free)                                                                        \
    X(Swresample, swr_get_out_samples)                                                             \
    X(Swresample, swr_init)                                                                        \
    X(Swscale, sws_freeContext)                                                                    \
    X(Swscale, sws_getContext)                                                                     \
    X(Swscale, sws_scale)

namespace vorrata {
namespace ffmpeg_calls {

/** The libraries in the order ffmpegLibraries() opens them. */
enum class Library : size_t { Avformat, Avcodec, Avutil, Swresample, Swscale };

// Numbers the functions from 0 in list order. FfmpegCalls.cpp builds its table from the same list
// and FfmpegLibraries stores the addresses in table order, so an Id converts directly to the index
// that address() expects. Any other order, or a value inserted by hand, would make calls land in
// the wrong function. The enum is scoped, so its enumerators, which are spelled like FFmpeg's
// functions, do not hide them.
enum class Id : size_t {
// The library is dropped because the number counts through the whole list and does not restart for
// each library. The 23 Avformat entries take 0 to 22, so av_packet_alloc, the first Avcodec entry,
// is 23.
#define VORRATA_FFMPEG_ID(library, function) function,
    VORRATA_FFMPEG_FUNCTIONS(VORRATA_FFMPEG_ID)
#undef VORRATA_FFMPEG_ID
};

// Only declared, so a type that the specialisation below does not match stays incomplete and its
// object fails to compile. A C function with a variable argument list is such a case: its pointer
// type is not Result (*)(Args...), so it cannot be put in the list.
template <Id id, typename Pointer> struct Call;

// Splits a function pointer type into its result and parameters, so that operator() has FFmpeg's
// own signature and arguments are checked and converted as in a direct call. For av_read_frame,
// Result is int and Args are AVFormatContext* and AVPacket*. Having the id as a template parameter
// gives each function a type of its own even where two share a signature, and leaves nothing to
// store in the object.
template <Id id, typename Result, typename... Args> struct Call<id, Result (*)(Args...)> {
    // Not noexcept, because address() throws FfmpegError when loading failed, before any FFmpeg
    // code runs. The noexcept deleters in FfmpegHandles.h can still use these objects: a
    // unique_ptr calls its deleter only for a non-null pointer, and the FFmpeg object behind it
    // came from a call that had already found the libraries loaded.
    Result operator()(Args... args) const {
        // The first call to get here opens all five libraries and looks up the whole list,
        // whichever function it is for. Later calls only fetch the stored address, and a failed
        // load is not tried again.
        void* address = ffmpegLibraries().address(static_cast<size_t>(id));
        // Gives the untyped address from dlsym its function type back. The compiler cannot check
        // this cast: it holds because the type comes from the header's declaration and the library
        // is opened by the major version of those same headers. Returning the call's result also
        // works where Result is void.
        return reinterpret_cast<Result (*)(Args...)>(address)(args...);
    }
};

} // namespace ffmpeg_calls

// The calls drop attributes such as warn_unused_result from FFmpeg's declarations.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define VORRATA_FFMPEG_CALL(library, function)                                                     \
    inline constexpr ffmpeg_calls::Call<ffmpeg_calls::Id::function, decltype(&::function)>         \
        function{};
// Defines one object per entry; for avio_size it is a constant named avio_size of type
// Call<Id::avio_size, decltype(&::avio_size)>. The leading :: picks FFmpeg's global declaration,
// and decltype does not evaluate its operand, so taking the type creates no reference for the
// linker to resolve. Being inline, the objects can be defined in a header that several source
// files include.
VORRATA_FFMPEG_FUNCTIONS(VORRATA_FFMPEG_CALL)
#undef VORRATA_FFMPEG_CALL
#pragma GCC diagnostic pop

namespace ffmpeg_calls {
// FFmpeg's inline avio_tell calls the library's avio_seek by its own name.
struct AvioTell {
    // Moving by 0 bytes from the current position changes nothing and returns that position, so a
    // context standing at byte 4096 gives 4096. The call goes through the avio_seek object, which
    // is why this struct has to come after the list's objects are defined.
    int64_t operator()(AVIOContext* io) const { return vorrata::avio_seek(io, 0, SEEK_CUR); }
};
} // namespace ffmpeg_calls
// Sits beside the listed objects so that an unqualified avio_tell finds it in the same way. It
// cannot be an entry of the list: an inline header function is not something to look up with
// dlsym, and one name that is not found makes the whole load fail.
inline constexpr ffmpeg_calls::AvioTell avio_tell{};

} // namespace vorrata
