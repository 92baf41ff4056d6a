#include "cdaudio/CdSession.h"

#include "cdaudio/BASSCD.h"

bool StartCdAudio() {
    if (!BASS_Init(-1, 44100, 32, nullptr, nullptr))
        return false;
    BASS_Start();
    return true;
}

void StopCdAudio() {
    BASS_Stop();
    BASS_Free();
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
