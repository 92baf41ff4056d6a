/*
 * Routes libcdio's log messages into a per-thread string that callers clear before a libcdio call
 * and read after it.
 */
#include "cdaudio/drive/CdioLog.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <mutex>

namespace {

std::string& LastMessage() {
    thread_local std::string message;
    return message;
}

void Handler(cdio_log_level_t level, const char message[]) {
    // Messages below warning level are dropped, so debug and info output neither prints nor
    // replaces the last error.
    if (level >= CDIO_LOG_WARN && message != nullptr) {
        LastMessage() = message;
    }
}

} // namespace

void CdioLog::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        cdio_log_set_handler(Handler);
        cdio_init();
    });
}

const std::string& CdioLog::LastError() {
    return LastMessage();
}

void CdioLog::Clear() {
    LastMessage().clear();
}
