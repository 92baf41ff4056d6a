#include "job/IntroJob.h"

#include "cdaudio/BASSCD.h"
#include "encoder/LameCoder.h"
#include "platform/SysUtils.h"
#include "wave/WaveFormat.h"

#include <memory>
#include <vector>

namespace {

const char* const WaitingText = "Ожидание";
const char* const DoneText = "OK";
const char* const CapturingText = "Захват дорожки ";
// The format of the intro's WAV file.
constexpr bool IntroStereo = true;
constexpr uint32_t IntroSampleRate = 44100;
constexpr uint16_t IntroBitsPerSample = 16;

const char* const BadTrackCountText = "Не удалось прочитать оглавление диска";

// One track stream, freed however the track's reading ends.
class TTrackStream {
  public:
    TTrackStream(DWORD drive, DWORD track)
        : handle_(BASS_CD_StreamCreate(drive, track, BASS_STREAM_DECODE)) {}
    ~TTrackStream() { BASS_StreamFree(handle_); }
    TTrackStream(const TTrackStream&) = delete;
    TTrackStream& operator=(const TTrackStream&) = delete;
    HSTREAM Handle() const { return handle_; }

  private:
    HSTREAM handle_;
};

// Capture stage: the segments of all tracks into the WAV file.
void CaptureSegments(const TIntroRequest& request, TProgressView& view, const std::string& wavPath,
                     int64_t startOffset, int64_t endOffset) {
    std::vector<uint8_t> buffer(IntroReadSize);
    {
        TWaveFileWriter writer(wavPath, IntroStereo, IntroSampleRate, IntroBitsPerSample);
        int64_t trackCounter = 0;
        // The count is asked anew before every pass and read unsigned: a drive that answers
        // 0xFFFFFFFF keeps the loop going until the user cancels.
        while (trackCounter < static_cast<int64_t>(BASS_CD_GetTracks(request.drive))) {
            if (view.CancelRequested())
                break;
            const int64_t n = trackCounter + 1;
            view.SetGrabPosition(static_cast<int>(n));
            view.SetGrabText(CapturingText + IntToStr(n) + "/" +
                             std::to_string(BASS_CD_GetTracks(request.drive)));
            TTrackStream stream(request.drive, static_cast<DWORD>(trackCounter));
            BASS_ChannelSetPosition(stream.Handle(), static_cast<QWORD>(startOffset),
                                    BASS_POS_BYTE);
            int64_t trackPosition = startOffset;
            ++trackCounter;
            for (;;) {
                view.ProcessMessages();
                if (view.CancelRequested())
                    break;
                const auto count = static_cast<int32_t>(
                    BASS_ChannelGetData(stream.Handle(), buffer.data(), IntroReadSize));
                if (count <= 0)
                    break;
                if (trackPosition + count > endOffset) {
                    const int64_t rest = endOffset - trackPosition;
                    if (rest > 0)
                        writer.WriteData(buffer.data(), static_cast<int32_t>(rest));
                    break;
                }
                writer.WriteData(buffer.data(), count);
                trackPosition += count;
            }
        }
    }
    view.SetGrabText(DoneText);
}

// Encode stage: the WAV file into the MP3 file, then the WAV file is deleted.
void EncodeIntro(const TIntroRequest& request, TProgressView& view, TLameCoder& lame,
                 const TIntroFiles& files) {
    lame.InputFiles().Clear();
    lame.OutputFiles().Clear();
    lame.InputFiles().Add(files.wavPath);
    lame.OutputFiles().Add(files.mp3Path);
    const TCompression& compression = request.compression;
    lame.SetEnableVBR(compression.vbr);
    if (compression.vbr)
        lame.SetVBRQuality(compression.vbrQuality);
    else
        lame.SetBitrate(compression.bitrate);
    lame.EncodeFiles();
    view.SetLameText(DoneText);
    DeleteFile(files.wavPath);
}

} // namespace

TIntroFiles IntroFileNames(const std::string& workFolder, const std::string& workName) {
    TIntroFiles files;
    files.wavPath = IncludeTrailingPathDelimiter(workFolder) + ChangeFileExt(workName, ".wav");
    files.mp3Path = ChangeFileExt(files.wavPath, ".mp3");
    return files;
}

TIntroFiles RunIntroJobCore(const TIntroRequest& request, TProgressView& view, TLameCoder& lame) {
    view.SetGrabPosition(0);
    view.SetLamePosition(0);
    const auto trackCount = static_cast<int32_t>(BASS_CD_GetTracks(request.drive));
    if (trackCount < 0)
        throw Exception(BadTrackCountText);
    view.SetGrabMax(trackCount);
    view.SetLameMax(100);
    view.SetGrabText(WaitingText);
    view.SetLameText(WaitingText);

    // Byte offsets in 64 bits: a settings file may hold any number of seconds.
    const int64_t startOffset = request.offsetSeconds * BytesPerSecond;
    const int64_t endOffset = request.lengthSeconds * BytesPerSecond + startOffset;

    const TIntroFiles files = IntroFileNames(request.workFolder, request.workName);
    CaptureSegments(request, view, files.wavPath, startOffset, endOffset);
    EncodeIntro(request, view, lame, files);
    return files;
}

void IntroLameProgress(TLameCoder& lame, TProgressView& view, uint16_t percentComplete) {
    view.SetLamePosition(percentComplete);
    view.SetLameText(IntToStr(percentComplete) + "%");
    view.ProcessMessages();
    if (view.CancelRequested())
        lame.Cancel();
}
