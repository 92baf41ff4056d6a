/*
 * Opens the video-only libraries once per process. Each getter fills its function table in a
 * function-local static on its first call and keeps the loader's failure text beside it. Usable
 * then throws that same failure on that call and every later one; the load is never tried again,
 * and a table is handed out only when nothing failed.
 */
#include "publish/VideoLibrary.h"

#include "platform/SharedLibrary.h"
#include "platform/Translate.h"
#include "publish/VideoError.h"

#include <string>

namespace {

// A bound table with the loader's failure text; an empty failure means every function in the table
// was bound.
template <class Table> struct TOpened {
    Table table;
    std::string failure;
};

template <class Table> const Table& Usable(const TOpened<Table>& opened) {
    if (!opened.failure.empty())
        throw EVideoError(
            FormatText(Translate("IntroVideo", "Видео не получилось: %1"), {opened.failure}));
    return opened.table;
}

} // namespace

#define VOZODAZ_VIDEO_BIND(function) libraries.Bind(opened.table.function, #function);

const TAvFilterLibrary& AvFilter() {
    // C++ runs this lambda once, on the first call, even when threads race. A failure is stored
    // rather than thrown, so the static still gets its value.
    static const TOpened<TAvFilterLibrary> av = [] {
        TOpened<TAvFilterLibrary> opened;
        TSharedLibraryTable libraries;
        libraries.Open({"libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR)});
        VOZODAZ_AVFILTER_FUNCTIONS(VOZODAZ_VIDEO_BIND)
        libraries.Open({"libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR)});
        VOZODAZ_SWSCALE_FUNCTIONS(VOZODAZ_VIDEO_BIND)
        opened.failure = libraries.Failure();
        return opened;
    }();
    return Usable(av);
}

const TFontLibrary& Fonts() {
    static const TOpened<TFontLibrary> fonts = [] {
        TOpened<TFontLibrary> opened;
        TSharedLibraryTable libraries;
        libraries.Open({"libfontconfig.so.1"});
        VOZODAZ_FONTCONFIG_FUNCTIONS(VOZODAZ_VIDEO_BIND)
        libraries.Open({"libfreetype.so.6"});
        VOZODAZ_FREETYPE_FUNCTIONS(VOZODAZ_VIDEO_BIND)
        opened.failure = libraries.Failure();
        return opened;
    }();
    return Usable(fonts);
}
