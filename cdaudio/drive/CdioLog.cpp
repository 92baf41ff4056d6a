#include "cdaudio/drive/CdioLog.h"

#include <cdio/logging.h>

namespace {

std::string& LastMessage() {
    static std::string message;
    return message;
}

void Handler(cdio_log_level_t level, const char message[]) {
    if (level >= CDIO_LOG_WARN && message != nullptr) {
        LastMessage() = message;
    }
}

} // namespace

void CdioLog::Install() {
    cdio_log_set_handler(Handler);
}

const std::string& CdioLog::LastError() {
    return LastMessage();
}

void CdioLog::Clear() {
    LastMessage().clear();
}
