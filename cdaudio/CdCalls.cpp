#include "cdaudio/CdCalls.h"

#include "cdaudio/CdLayer.h"

void CdReadImagesThroughParanoia(bool use) {
    CdLayer::Instance().ReadImagesThroughParanoia(use);
}

CdDriveStatus CdGetDriveStatus(DWORD drive) {
    return CdLayer::Instance().Status(drive);
}

const char* CdStateName(CdState state) {
    switch (state) {
    case CdState::Ready:
        return "ready";
    case CdState::TrayOpen:
        return "tray open";
    case CdState::NoDisc:
        return "no disc";
    case CdState::NotReady:
        return "not ready";
    case CdState::NotAudio:
        return "not audio";
    case CdState::NoPermission:
        return "no permission";
    case CdState::NoDevice:
        return "no device";
    case CdState::Unusable:
        break;
    }
    return "unusable";
}

bool CdEject(DWORD drive) {
    return CdLayer::Instance().Eject(drive);
}

std::vector<std::string> CdDriveFiles(DWORD drive) {
    return CdLayer::Instance().Files(drive);
}

bool CdGetReadReport(HSTREAM handle, CdReadReport& report) {
    return CdLayer::Instance().ReadReport(handle, report);
}
