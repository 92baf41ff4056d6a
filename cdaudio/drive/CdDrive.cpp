#include "cdaudio/drive/CdDrive.h"

#include "platform/Translate.h"

CdDriveStatus CdDrive::Status() {
    if (IsReady()) {
        return {CdState::Ready, ""};
    }
    if (DoorIsOpen()) {
        return {CdState::TrayOpen, Translate("CdDrive", "лоток открыт")};
    }
    return {CdState::NoDisc, Translate("CdDrive", "в приводе нет диска")};
}
