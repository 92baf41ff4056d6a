#include "cdaudio/Bass.h"

#include "cdaudio/CdLayer.h"

BOOL BASS_Init(int32_t, DWORD, DWORD, void*, const void*) {
    return CdLayer::Instance().Init() ? 1 : 0;
}

BOOL BASS_Start() {
    return CdLayer::Instance().Started() ? 1 : 0;
}

BOOL BASS_Stop() {
    return CdLayer::Instance().Started() ? 1 : 0;
}

BOOL BASS_Free() {
    CdLayer& layer = CdLayer::Instance();
    const bool started = layer.Started();
    layer.Free();
    return started ? 1 : 0;
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
    if (mode != BASS_POS_BYTE) {
        return 0;
    }
    return CdLayer::Instance().SetPosition(handle, pos) ? 1 : 0;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
    return CdLayer::Instance().Read(handle, buffer, length);
}

BOOL BASS_StreamFree(HSTREAM handle) {
    return CdLayer::Instance().FreeStream(handle) ? 1 : 0;
}
