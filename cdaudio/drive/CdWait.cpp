#include "cdaudio/drive/CdWait.h"

#include <utility>
#include <vector>

namespace {

// The calling thread's base behaviour and the cancels on top of it, innermost last.
struct ThreadWait {
    CdWaitHook base;
    std::vector<CdWaitHook> scoped;
};

ThreadWait& Current() {
    thread_local ThreadWait wait;
    return wait;
}

} // namespace

CdWaitHook SetCdWaitHook(CdWaitHook hook) {
    return std::exchange(Current().base, std::move(hook));
}

bool CdWaitGoesOn() {
    // Copies: a hook may put others in place or remove them while it runs (an event it handles
    // opens or closes a dialog).
    const ThreadWait wait = Current();
    if (wait.base && !wait.base())
        return false;
    for (const CdWaitHook& hook : wait.scoped)
        if (hook && !hook())
            return false;
    return true;
}

CdScopedWaitHook::CdScopedWaitHook(CdWaitHook hook) {
    Current().scoped.push_back(std::move(hook));
}

CdScopedWaitHook::~CdScopedWaitHook() {
    Current().scoped.pop_back();
}
