#include "cdaudio/CdDrive.h"

CdDriveStatus CdDrive::Status() {
    if (IsReady()) {
        return {CdState::Ready, ""};
    }
    if (DoorIsOpen()) {
        return {CdState::TrayOpen, "the tray is open"};
    }
    return {CdState::NoDisc, "no disc in the drive"};
}
