#include "cdaudio/CdTestSetup.h"

#include "cdaudio/CdLayer.h"

void CdInstallTestDrives(std::vector<std::shared_ptr<CdTestDrive>> drives) {
    CdLayer::Instance().InstallTestDrives(std::move(drives));
}

void CdSetInitFailure(bool fail) {
    CdLayer::Instance().SetInitFailure(fail);
}

void CdUseDevicePaths(std::vector<std::string> devices) {
    CdLayer::Instance().UseDevicePaths(std::move(devices));
}

void CdUseRealDrives(bool use) {
    CdLayer::Instance().UseRealDrives(use);
}
