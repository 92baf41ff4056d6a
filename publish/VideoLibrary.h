#pragma once
// The libraries only the video uses, opened when a video is first made instead of linked (see
// formats/AvLibrary.h, which has the rest of FFmpeg's): libavfilter draws the pictures and
// libswscale scales the cover; fontconfig finds the captions' font and FreeType measures their
// texts. Each function is looked up under its own name, so a call reads
// AvFilter().avfilter_link(...) or Fonts().FT_New_Face(...).

#include <cstdint> // before FFmpeg's headers, which need its constant macros in C++

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libswscale/swscale.h>
}

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#define VOZODAZ_AVFILTER_FUNCTIONS(X)                                                              \
    X(av_buffersink_get_frame)                                                                     \
    X(av_buffersink_get_time_base)                                                                 \
    X(av_buffersink_set_frame_size)                                                                \
    X(av_buffersrc_add_frame)                                                                      \
    X(avfilter_get_by_name)                                                                        \
    X(avfilter_graph_alloc)                                                                        \
    X(avfilter_graph_alloc_filter)                                                                 \
    X(avfilter_graph_config)                                                                       \
    X(avfilter_graph_free)                                                                         \
    X(avfilter_init_str)                                                                           \
    X(avfilter_link)
#define VOZODAZ_SWSCALE_FUNCTIONS(X)                                                               \
    X(sws_freeContext)                                                                             \
    X(sws_getContext)                                                                              \
    X(sws_scale)
#define VOZODAZ_FONTCONFIG_FUNCTIONS(X)                                                            \
    X(FcConfigSubstitute)                                                                          \
    X(FcDefaultSubstitute)                                                                         \
    X(FcFontMatch)                                                                                 \
    X(FcInit)                                                                                      \
    X(FcNameParse)                                                                                 \
    X(FcPatternDestroy)                                                                            \
    X(FcPatternGetString)
#define VOZODAZ_FREETYPE_FUNCTIONS(X)                                                              \
    X(FT_Done_Face)                                                                                \
    X(FT_Done_FreeType)                                                                            \
    X(FT_Get_Char_Index)                                                                           \
    X(FT_Get_Kerning)                                                                              \
    X(FT_Init_FreeType)                                                                            \
    X(FT_Load_Glyph)                                                                               \
    X(FT_New_Face)                                                                                 \
    X(FT_Set_Pixel_Sizes)

#define VOZODAZ_VIDEO_MEMBER(function) decltype(&::function) function = nullptr;
struct TAvFilterLibrary {
    VOZODAZ_AVFILTER_FUNCTIONS(VOZODAZ_VIDEO_MEMBER)
    VOZODAZ_SWSCALE_FUNCTIONS(VOZODAZ_VIDEO_MEMBER)
};
struct TFontLibrary {
    VOZODAZ_FONTCONFIG_FUNCTIONS(VOZODAZ_VIDEO_MEMBER)
    VOZODAZ_FREETYPE_FUNCTIONS(VOZODAZ_VIDEO_MEMBER)
};
#undef VOZODAZ_VIDEO_MEMBER

// Each opened on its first call. Throws EVideoError (publish/VideoError.h) naming the library and
// the loader's reason when one cannot be opened or lacks a function, on that call and every
// later one; never returns a table with a null function.
const TAvFilterLibrary& AvFilter();
const TFontLibrary& Fonts();
