#include "cdaudio/CdCalls.h"

#include "cdaudio/CdLayer.h"
#include "platform/Translate.h"

void CdReadImagesThroughParanoia(bool use) {
    CdLayer::Instance().ReadImagesThroughParanoia(use);
}

CdDriveStatus CdGetDriveStatus(DWORD drive) {
    return CdLayer::Instance().Status(drive);
}

bool CdSettleDrive(DWORD drive) {
    return CdLayer::Instance().Settle(drive);
}

std::string CdStateName(CdState state) {
    switch (state) {
    case CdState::Ready:
        return Translate("CdCalls", "готов");
    case CdState::TrayOpen:
        return Translate("CdCalls", "лоток открыт");
    case CdState::NoDisc:
        return Translate("CdCalls", "нет диска");
    case CdState::NotReady:
        return Translate("CdCalls", "не готов");
    case CdState::NotAudio:
        return Translate("CdCalls", "не аудио");
    case CdState::NoPermission:
        return Translate("CdCalls", "нет доступа");
    case CdState::NoDevice:
        return Translate("CdCalls", "нет устройства");
    case CdState::Unusable:
        break;
    }
    return Translate("CdCalls", "непригоден");
}

bool CdEject(DWORD drive) {
    return CdLayer::Instance().Eject(drive);
}

std::vector<std::string> CdDriveFiles(DWORD drive) {
    return CdLayer::Instance().Files(drive);
}

std::string CdStreamFailure(DWORD drive) {
    return CdLayer::Instance().OpenFailure(drive);
}

bool CdGetReadReport(HSTREAM handle, CdReadReport& report) {
    return CdLayer::Instance().ReadReport(handle, report);
}

bool CdLimitStreamReads(HSTREAM handle, QWORD end) {
    return CdLayer::Instance().LimitReads(handle, end);
}
