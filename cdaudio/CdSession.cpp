#include "cdaudio/CdSession.h"

#include "cdaudio/BASSCD.h"

#include <utility>

bool StartCdAudio(CdWaitHook wait) {
    // In place before the first call: listing the drives may wait already.
    SetCdWaitHook(std::move(wait));
    if (!BASS_Init(-1, 44100, 32, nullptr, nullptr)) {
        SetCdWaitHook(nullptr);
        return false;
    }
    BASS_Start();
    return true;
}

void StopCdAudio() {
    BASS_Stop();
    BASS_Free();
    SetCdWaitHook(nullptr);
}

std::vector<std::string> CdDriveDescriptions() {
    std::vector<std::string> drives;
    for (DWORD i = 0;; ++i) {
        const char* description = BASS_CD_GetDriveDescription(i);
        if (description == nullptr)
            break;
        drives.emplace_back(description);
    }
    return drives;
}
