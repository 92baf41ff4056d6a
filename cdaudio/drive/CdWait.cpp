#include "cdaudio/drive/CdWait.h"

#include <utility>

namespace {

CdWaitHook& CurrentHook() {
    static CdWaitHook hook;
    return hook;
}

} // namespace

CdWaitHook SetCdWaitHook(CdWaitHook hook) {
    return std::exchange(CurrentHook(), std::move(hook));
}

bool CdWaitGoesOn() {
    // A copy: the hook may set another while it runs.
    const CdWaitHook hook = CurrentHook();
    return !hook || hook();
}
