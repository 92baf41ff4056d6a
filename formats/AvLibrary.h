#pragma once
// FFmpeg's libraries for the intro's other formats (libavutil, libavcodec, libavformat,
// libswresample), opened on the first job that needs them instead of linked: with the codecs'
// own libraries they pull in they would cost every run of the programs tens of megabytes and
// a good part of its start-up, though a plain MP3 job never uses them. The code still compiles
// against FFmpeg's headers (types, macros, inline functions); only the functions it calls are
// looked up, each under its own name, so a call reads Av().avcodec_open2(...).

#include <cstdint> // before FFmpeg's headers, which need its constant macros in C++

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
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// The functions the program calls, by library.
#define VOZODAZ_AVUTIL_FUNCTIONS(X)                                                                \
    X(av_audio_fifo_alloc)                                                                         \
    X(av_audio_fifo_free)                                                                          \
    X(av_audio_fifo_read)                                                                          \
    X(av_audio_fifo_size)                                                                          \
    X(av_audio_fifo_write)                                                                         \
    X(av_calloc)                                                                                   \
    X(av_channel_layout_copy)                                                                      \
    X(av_channel_layout_default)                                                                   \
    X(av_dict_count)                                                                               \
    X(av_dict_free)                                                                                \
    X(av_dict_set)                                                                                 \
    X(av_frame_alloc)                                                                              \
    X(av_frame_clone)                                                                              \
    X(av_frame_free)                                                                               \
    X(av_frame_get_buffer)                                                                         \
    X(av_frame_ref)                                                                                \
    X(av_frame_unref)                                                                              \
    X(av_free)                                                                                     \
    X(av_get_pix_fmt_name)                                                                         \
    X(av_log_set_level)                                                                            \
    X(av_mallocz)                                                                                  \
    X(av_opt_set)                                                                                  \
    X(av_rescale_q)                                                                                \
    X(av_rescale_rnd)                                                                              \
    X(av_samples_set_silence)                                                                      \
    X(av_strdup)                                                                                   \
    X(av_strerror)
#define VOZODAZ_AVCODEC_FUNCTIONS(X)                                                               \
    X(av_new_packet)                                                                               \
    X(av_packet_alloc)                                                                             \
    X(av_packet_free)                                                                              \
    X(av_packet_rescale_ts)                                                                        \
    X(av_packet_unref)                                                                             \
    X(avcodec_alloc_context3)                                                                      \
    X(avcodec_find_decoder)                                                                        \
    X(avcodec_find_encoder_by_name)                                                                \
    X(avcodec_free_context)                                                                        \
    X(avcodec_open2)                                                                               \
    X(avcodec_parameters_from_context)                                                             \
    X(avcodec_parameters_to_context)                                                               \
    X(avcodec_receive_frame)                                                                       \
    X(avcodec_receive_packet)                                                                      \
    X(avcodec_send_frame)                                                                          \
    X(avcodec_send_packet)
#define VOZODAZ_AVFORMAT_FUNCTIONS(X)                                                              \
    X(av_find_best_stream)                                                                         \
    X(av_interleaved_write_frame)                                                                  \
    X(av_read_frame)                                                                               \
    X(av_write_trailer)                                                                            \
    X(avformat_alloc_output_context2)                                                              \
    X(avformat_close_input)                                                                        \
    X(avformat_find_stream_info)                                                                   \
    X(avformat_free_context)                                                                       \
    X(avformat_new_stream)                                                                         \
    X(avformat_open_input)                                                                         \
    X(avformat_write_header)                                                                       \
    X(avio_closep)                                                                                 \
    X(avio_flush)                                                                                  \
    X(avio_open)
#define VOZODAZ_SWRESAMPLE_FUNCTIONS(X)                                                            \
    X(swr_alloc_set_opts2)                                                                         \
    X(swr_convert)                                                                                 \
    X(swr_free)                                                                                    \
    X(swr_get_out_samples)                                                                         \
    X(swr_init)

struct TAvLibrary {
#define VOZODAZ_AV_MEMBER(function) decltype(&::function) function = nullptr;
    VOZODAZ_AVUTIL_FUNCTIONS(VOZODAZ_AV_MEMBER)
    VOZODAZ_AVCODEC_FUNCTIONS(VOZODAZ_AV_MEMBER)
    VOZODAZ_AVFORMAT_FUNCTIONS(VOZODAZ_AV_MEMBER)
    VOZODAZ_SWRESAMPLE_FUNCTIONS(VOZODAZ_AV_MEMBER)
#undef VOZODAZ_AV_MEMBER
};

// The libraries, opened on the first call (the sonames of the versions the program was compiled
// against). Throws EAvError (formats/AvCoder.h) naming the library and the loader's reason when
// one cannot be opened or lacks a function, on that call and every later one; never returns a
// table with a null function. An object made through the table was made after a call that
// returned, so the code that frees it may call again without a throw.
const TAvLibrary& Av();
