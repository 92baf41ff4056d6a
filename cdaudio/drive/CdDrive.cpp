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

CdDriveSurvey CdDrive::Survey() {
    CdDriveSurvey survey;
    survey.status = Status();
    survey.state.ready = IsReady();
    survey.state.doorOpen = !survey.state.ready && DoorIsOpen();
    if (survey.state.ready) {
        survey.state.trackCount = TrackCount();
        // A disc has at most 99 tracks; a count past that (a test drive's odd answer) has no
        // lengths worth keeping.
        if (survey.state.trackCount <= 99) {
            for (DWORD track = 0; track < survey.state.trackCount; ++track) {
                survey.state.lengths.push_back(TrackLength(track));
            }
        }
        survey.text = DiscText();
        survey.layout = Layout();
    }
    return survey;
}
