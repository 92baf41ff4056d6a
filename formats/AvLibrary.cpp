#include "formats/AvLibrary.h"

#include "formats/AvCoder.h"
#include "platform/SharedLibrary.h"
#include "platform/Translate.h"

#include <string>

namespace {

std::string Soname(const char* name, int major) {
    return "lib" + std::string(name) + ".so." + std::to_string(major);
}

struct TOpened {
    TAvLibrary table;
    std::string failure;
};

} // namespace

const TAvLibrary& Av() {
    static const TOpened opened = [] {
        TOpened av;
        TSharedLibraryTable libraries;
#define VOZODAZ_AV_BIND(function) libraries.Bind(av.table.function, #function);
        libraries.Open({Soname("avutil", LIBAVUTIL_VERSION_MAJOR)});
        VOZODAZ_AVUTIL_FUNCTIONS(VOZODAZ_AV_BIND)
        libraries.Open({Soname("avcodec", LIBAVCODEC_VERSION_MAJOR)});
        VOZODAZ_AVCODEC_FUNCTIONS(VOZODAZ_AV_BIND)
        libraries.Open({Soname("avformat", LIBAVFORMAT_VERSION_MAJOR)});
        VOZODAZ_AVFORMAT_FUNCTIONS(VOZODAZ_AV_BIND)
        libraries.Open({Soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR)});
        VOZODAZ_SWRESAMPLE_FUNCTIONS(VOZODAZ_AV_BIND)
#undef VOZODAZ_AV_BIND
        av.failure = libraries.Failure();
        return av;
    }();
    if (!opened.failure.empty())
        throw EAvError(FormatText(Translate("AvLibrary", "Библиотеки FFmpeg недоступны: %1"),
                                  {opened.failure}));
    return opened.table;
}
