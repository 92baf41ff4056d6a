#pragma once
// The video's failure, for the video writer and the libraries it opens.

#include "platform/SysUtils.h"

// A failure of the video: the step and FFmpeg's own reason, the file that cannot be read or
// written, or a library that cannot be opened.
class EVideoError : public Exception {
  public:
    using Exception::Exception;
};
