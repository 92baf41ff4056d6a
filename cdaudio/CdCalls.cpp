#include "cdaudio/CdCalls.h"

#include "cdaudio/CdLayer.h"

void CdReadImagesThroughParanoia(bool use) {
    CdLayer::Instance().ReadImagesThroughParanoia(use);
}

bool CdGetReadReport(HSTREAM handle, CdReadReport& report) {
    return CdLayer::Instance().ReadReport(handle, report);
}
