#include "cdaudio/BASSCD.h"

#include "cdaudio/CdLayer.h"

#include <utility>

const char* BASS_CD_GetDriveDescription(DWORD drive) {
    return CdLayer::Instance().Description(drive);
}

BOOL BASS_CD_IsReady(DWORD drive) {
    return CdLayer::Instance().IsReady(drive) ? 1 : 0;
}

BOOL BASS_CD_DoorIsOpen(DWORD drive) {
    return CdLayer::Instance().DoorIsOpen(drive) ? 1 : 0;
}

DWORD BASS_CD_GetTracks(DWORD drive) {
    return CdLayer::Instance().TrackCount(drive);
}

DWORD BASS_CD_GetTrackLength(DWORD drive, DWORD track) {
    return CdLayer::Instance().TrackLength(drive, track);
}

HSTREAM BASS_CD_StreamCreate(DWORD drive, DWORD track, DWORD) {
    return CdLayer::Instance().CreateStream(drive, track);
}

const char* BASS_CD_GetID(DWORD drive, DWORD id) {
    return id == BASS_CDID_TEXT ? CdLayer::Instance().TextBlock(drive) : nullptr;
}

BOOL BASS_CD_GetDiscLayout(DWORD drive, CdDiscLayout* layout) {
    std::optional<CdDiscLayout> found = CdLayer::Instance().Layout(drive);
    if (!found || !layout) {
        return 0;
    }
    *layout = std::move(*found);
    return 1;
}
