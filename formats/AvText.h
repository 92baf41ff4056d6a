#pragma once
// FFmpeg's reason for an error code, for messages: a system error in the user's language (as
// everywhere else in the program), else FFmpeg's own words.

#include "formats/AvLibrary.h"
#include "platform/SysUtils.h"

#include <string>

inline std::string AvErrorText(int error) {
    if (error < 0 && error > -4096)
        return SysErrorMessage(AVUNERROR(error));
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (Av().av_strerror(error, text, sizeof text) < 0)
        return "error " + std::to_string(error);
    return text;
}
