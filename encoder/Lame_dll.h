#pragma once
// The MP3 encoder's stream interface: open a stream from a configuration record, encode chunks of
// interleaved 16-bit samples, flush, close. The records keep LAME's published packed layouts
// (BE_CONFIG in its LHV1 form, BE_VERSION) with fixed-width fields, so their bytes are the same on
// every platform. The functions are carried out over libmp3lame.

#include <cstddef>
#include <cstdint>

// Result of every stream function; 0 is success.
using BE_ERR = uint32_t;
// A stream is named by a 32-bit handle from a table, never by a pointer.
using HBE_STREAM = uint32_t;

inline constexpr BE_ERR BE_ERR_SUCCESSFUL = 0x00000000;
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT = 0x00000001;
inline constexpr BE_ERR BE_ERR_INVALID_FORMAT_PARAMETERS = 0x00000002;
inline constexpr BE_ERR BE_ERR_NO_MORE_HANDLES = 0x00000003;
inline constexpr BE_ERR BE_ERR_INVALID_HANDLE = 0x00000004;
inline constexpr BE_ERR BE_ERR_BUFFER_TOO_SMALL = 0x00000005;

// dwConfig: the only layout understood is LAME's own (LHV1).
inline constexpr uint32_t BE_CONFIG_MP3 = 0;
inline constexpr uint32_t BE_CONFIG_LAME = 256;

inline constexpr int32_t BE_MP3_MODE_STEREO = 0;
inline constexpr int32_t BE_MP3_MODE_JSTEREO = 1;
inline constexpr int32_t BE_MP3_MODE_DUALCHANNEL = 2;
inline constexpr int32_t BE_MP3_MODE_MONO = 3;

inline constexpr uint32_t MPEG1 = 1;
inline constexpr uint32_t MPEG2 = 0;

inline constexpr uint32_t CURRENT_STRUCT_VERSION = 1;

inline constexpr size_t BE_MAX_HOMEPAGE = 128;

// Version numbers of this layer (the "DLL" numbers of BE_VERSION).
inline constexpr uint8_t BE_DLL_MAJOR_VERSION = 1;
inline constexpr uint8_t BE_DLL_MINOR_VERSION = 0;

// Quality preset of the stream; one byte in the component, 32 bits in BE_CONFIG.
enum MPEG_QUALITY : uint8_t {
    NORMAL_QUALITY = 0,
    LOW_QUALITY = 1,
    HIGH_QUALITY = 2,
    VOICE_QUALITY = 3,
};

#pragma pack(push, 1)
// Stream configuration, LHV1 layout: 331 bytes. Booleans are 32-bit, 0 false, anything else true.
struct BE_CONFIG {
    uint32_t dwConfig;
    uint32_t dwStructVersion;
    uint32_t dwStructSize;
    uint32_t dwSampleRate;
    uint32_t dwReSampleRate;
    int32_t nMode;
    uint32_t dwBitrate;
    uint32_t dwMaxBitrate;
    int32_t nPreset;
    uint32_t dwMpegVersion;
    uint32_t dwPsyModel;
    uint32_t dwEmphasis;
    int32_t bPrivate;
    int32_t bCRC;
    int32_t bCopyright;
    int32_t bOriginal;
    int32_t bWriteVBRHeader;
    int32_t bEnableVBR;
    int32_t nVBRQuality;
    uint8_t btReserved[255];
};

// Version record: 265 bytes.
struct BE_VERSION {
    uint8_t byDLLMajorVersion;
    uint8_t byDLLMinorVersion;
    uint8_t byMajorVersion;
    uint8_t byMinorVersion;
    uint8_t byDay;
    uint8_t byMonth;
    uint16_t wYear;
    char zHomepage[BE_MAX_HOMEPAGE + 1];
    uint8_t byAlphaLevel;
    uint8_t byBetaLevel;
    uint8_t byMMXEnabled;
    uint8_t btReserved[125];
};
#pragma pack(pop)

static_assert(sizeof(BE_CONFIG) == 331);
static_assert(offsetof(BE_CONFIG, dwConfig) == 0);
static_assert(offsetof(BE_CONFIG, dwStructVersion) == 4);
static_assert(offsetof(BE_CONFIG, dwStructSize) == 8);
static_assert(offsetof(BE_CONFIG, dwSampleRate) == 12);
static_assert(offsetof(BE_CONFIG, dwReSampleRate) == 16);
static_assert(offsetof(BE_CONFIG, nMode) == 20);
static_assert(offsetof(BE_CONFIG, dwBitrate) == 24);
static_assert(offsetof(BE_CONFIG, dwMaxBitrate) == 28);
static_assert(offsetof(BE_CONFIG, nPreset) == 32);
static_assert(offsetof(BE_CONFIG, dwMpegVersion) == 36);
static_assert(offsetof(BE_CONFIG, dwPsyModel) == 40);
static_assert(offsetof(BE_CONFIG, dwEmphasis) == 44);
static_assert(offsetof(BE_CONFIG, bPrivate) == 48);
static_assert(offsetof(BE_CONFIG, bCRC) == 52);
static_assert(offsetof(BE_CONFIG, bCopyright) == 56);
static_assert(offsetof(BE_CONFIG, bOriginal) == 60);
static_assert(offsetof(BE_CONFIG, bWriteVBRHeader) == 64);
static_assert(offsetof(BE_CONFIG, bEnableVBR) == 68);
static_assert(offsetof(BE_CONFIG, nVBRQuality) == 72);
static_assert(offsetof(BE_CONFIG, btReserved) == 76);
static_assert(sizeof(BE_VERSION) == 265);

inline constexpr uint32_t CURRENT_STRUCT_SIZE = sizeof(BE_CONFIG);

// Fills the whole record: this layer's numbers, the engine's numbers and home page.
void beVersion(BE_VERSION* pbeVersion);

// Opens a stream for the configuration. On success fills the number of 16-bit samples (across all
// channels) that make one frame's worth of input, the size of the output buffer the caller must
// provide to beEncodeChunk / beDeinitStream, and the stream's handle. The buffer size covers a
// chunk of up to twice the samples per chunk. On failure nothing is left open.
BE_ERR beInitStream(const BE_CONFIG* pbeConfig, uint32_t* dwSamples, uint32_t* dwBufferSize,
                    HBE_STREAM* phbeStream);

// Encodes nSamples 16-bit samples (interleaved when the stream has two input channels). pOutput
// must hold the buffer size that beInitStream reported; *pdwOutput receives the bytes produced.
BE_ERR beEncodeChunk(HBE_STREAM hbeStream, uint32_t nSamples, const int16_t* pSamples,
                     uint8_t* pOutput, uint32_t* pdwOutput);

// Flushes the last MP3 bytes into pOutput (the reported buffer size); *pdwOutput receives their
// count, 0 on failure.
BE_ERR beDeinitStream(HBE_STREAM hbeStream, uint8_t* pOutput, uint32_t* pdwOutput);

// Closes the stream and frees its handle.
BE_ERR beCloseStream(HBE_STREAM hbeStream);

// After the flush: copies the stream's final tag frame (Xing/Info with LAME's extension), which
// belongs over the placeholder frame the stream began with, into pBuffer. On entry *pdwSize is the
// buffer's size, on return the frame's size; 0 when the stream writes no tag. A buffer that is too
// small gives BE_ERR_BUFFER_TOO_SMALL with the size needed in *pdwSize.
BE_ERR beGetLameTagFrame(HBE_STREAM hbeStream, uint8_t* pBuffer, uint32_t* pdwSize);
