// Benchmark driver for the encoder component.
//   encode_bench wav <file> <seconds>          writes a 44.1 kHz 16-bit stereo WAVE of music-like
//                                              signal (moving tones and noise), the same every time
//   encode_bench cbr <kbit/s> <in.wav> <out>   encodes through TLameCoder.EncodeFiles
//   encode_bench vbr <quality> <in.wav> <out>
// Everything else stays at the component's defaults (stereo, CRC on, quality NORMAL, bitrate
// range 128-320), the settings the program itself uses.

#include "encoder/LameCoder.h"
#include "platform/Classes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void WriteWave(const std::string& path, uint32_t seconds) {
    const uint32_t frames = seconds * 44100;
    const uint32_t dataBytes = frames * 4;
    TFileStream out(path, fmCreate);
    uint8_t h[44] = {};
    auto put32 = [&](int at, uint32_t v) {
        for (int k = 0; k < 4; ++k)
            h[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    std::memcpy(h, "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(16, 16);
    h[20] = 1;
    h[22] = 2;
    put32(24, 44100);
    put32(28, 176400);
    h[32] = 4;
    h[34] = 16;
    std::memcpy(h + 36, "data", 4);
    put32(40, dataBytes);
    out.WriteBuffer(h, 44);

    std::vector<int16_t> block(2 * 44100);
    uint32_t noise = 12345;
    double phaseL = 0, phaseR = 0;
    for (uint32_t start = 0; start < frames; start += 44100) {
        const uint32_t n = std::min<uint32_t>(44100, frames - start);
        for (uint32_t i = 0; i < n; ++i) {
            const double t = (start + i) / 44100.0;
            // Tones that glide through the spectrum, plus some noise, so the encoder works as it
            // does on music.
            phaseL += 2 * M_PI * (300 + 250 * std::sin(0.21 * t)) / 44100.0;
            phaseR += 2 * M_PI * (900 + 700 * std::sin(0.13 * t)) / 44100.0;
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<int32_t>(noise >> 16) - 32768) / 32768.0;
            block[2 * i] = static_cast<int16_t>(9000 * std::sin(phaseL) +
                                                3000 * std::sin(3 * phaseR) + 1500 * hiss);
            block[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(phaseR) +
                                                    3000 * std::sin(2 * phaseL) - 1500 * hiss);
        }
        out.WriteBuffer(block.data(), static_cast<int32_t>(n * 4));
    }
}

int Usage() {
    std::fprintf(stderr, "usage: encode_bench wav <file> <seconds>\n"
                         "       encode_bench cbr <kbit/s> <in.wav> <out.mp3>\n"
                         "       encode_bench vbr <quality 0-9> <in.wav> <out.mp3>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4)
        return Usage();
    const std::string command = argv[1];
    try {
        if (command == "wav") {
            WriteWave(argv[2], static_cast<uint32_t>(std::stoul(argv[3])));
            return 0;
        }
        if ((command != "cbr" && command != "vbr") || argc != 5)
            return Usage();
        TLameCoder lame;
        if (command == "cbr") {
            lame.SetBitrate(static_cast<uint32_t>(std::stoul(argv[2])));
        } else {
            lame.SetEnableVBR(true);
            lame.SetVBRQuality(std::stoi(argv[2]));
        }
        TStringList in, out;
        in.Add(argv[3]);
        out.Add(argv[4]);
        lame.SetInputFiles(in);
        lame.SetOutputFiles(out);
        lame.EncodeFiles();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encode_bench: %s\n", e.what());
        return 1;
    }
}
