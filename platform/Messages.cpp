#include "platform/Messages.h"

#include <utility>

namespace {
TMessagePump& CurrentPump() {
    static TMessagePump pump;
    return pump;
}
} // namespace

void ProcessMessages() {
    if (const TMessagePump& pump = CurrentPump())
        pump();
}

TMessagePump SetMessagePump(TMessagePump pump) {
    return std::exchange(CurrentPump(), std::move(pump));
}
