// The video's cover path on any bytes: FFmpeg's JPEG and PNG decoders, then the scaling into the
// cover's place. The input is the whole picture file.
#include "formats/AvLibrary.h"
#include "publish/VideoPicture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Av().av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TAvFramePtr cover = DecodeCover(bytes, 480, 270);
    // A picture that decodes fits its box, in whole chroma pixels.
    if (cover && (cover->width < 2 || cover->width > 480 || cover->height < 2 ||
                  cover->height > 270 || cover->width % 2 != 0 || cover->height % 2 != 0 ||
                  cover->format != 0 /* AV_PIX_FMT_YUV420P */))
        __builtin_trap();
    return 0;
}
