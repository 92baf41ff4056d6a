#include "encoder/LameCoder.h"

TLameVersion::TLameVersion() {
    beVersion(&version_);
}

void TLameVersion::Assign(const TLameVersion& Source) {
    version_.byDLLMajorVersion = Source.version_.byDLLMajorVersion;
    version_.byDLLMinorVersion = Source.version_.byDLLMinorVersion;
    version_.byMajorVersion = Source.version_.byMajorVersion;
    version_.byMinorVersion = Source.version_.byMinorVersion;
}

TLameCoder::TLameCoder() : lameVersion_(std::make_unique<TLameVersion>()) {}

TLameCoder::~TLameCoder() = default;

void TLameCoder::Assign(const TLameCoder&) {}

TLameMode TLameCoder::Mode() const {
    return static_cast<TLameMode>(mode_);
}

void TLameCoder::SetMode(TLameMode value) {
    mode_ = static_cast<int32_t>(value);
}

void TLameCoder::SetEnableVBR(bool value) {
    enableVBR_ = value ? -1 : 0;
    writeVBRHeader_ = enableVBR_;
}

void TLameCoder::SetInputFiles(const TStringList& value) {
    inputFiles_.Assign(value);
}

void TLameCoder::EncodeFiles() {}

BE_ERR TLameCoder::InitStream() {
    return BE_ERR_INVALID_FORMAT;
}

BE_ERR TLameCoder::DeinitStream(uint8_t*, uint32_t& Count) {
    Count = 0;
    return BE_ERR_INVALID_HANDLE;
}

BE_ERR TLameCoder::CloseStream() {
    return BE_ERR_INVALID_HANDLE;
}

void TLameCoder::ReleaseFile() {}

void TLameCoder::WriteTagFrame() {}
