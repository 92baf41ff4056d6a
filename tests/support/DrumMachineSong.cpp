/*
 * Builds a drum-machine test song into one mono float buffer. The kit's WAV samples are decoded
 * through ffmpeg into a cache that lasts for the whole process. The caller checks that the kit and
 * ffmpeg exist before it validates its arguments. It then lays kit hits and TestSong synthesiser
 * tones on a fixed bar grid. While it does so, it records the beat, downbeat, section and chorus
 * start times in the song, and it hands the buffer to Finish last.
 */
#include "tests/support/DrumMachineSong.h"

#include "tests/support/RunCommand.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* KitFolder = "/usr/share/hydrogen/data/drumkits/GMRockKit";
constexpr const char* Ffmpeg = "/usr/bin/ffmpeg";
constexpr int Rate = TestSong::SampleRate;

// A sample of the kit as mono floats of full scale 1; empty when it cannot be decoded.
const std::vector<float>& Sample(const std::string& name, std::string& why) {
    // The cache lasts across calls and is keyed by sample name. The returned references stay valid
    // because std::map nodes do not move. A failed decode is erased, so a later call tries again,
    // and the caller gets a shared empty vector.
    static std::map<std::string, std::vector<float>> decoded;
    auto found = decoded.find(name);
    if (found != decoded.end())
        return found->second;
    std::vector<float>& samples = decoded[name];
    const fs::path path = fs::path(KitFolder) / (name + ".wav");
    const TCommandResult r =
        RunCommand(Ffmpeg, {"-nostdin", "-v", "error", "-i", path.string(), "-f", "s16le",
                            "-acodec", "pcm_s16le", "-ar", std::to_string(Rate), "-ac", "1", "-"});
    // Fewer than two bytes means not even one 16-bit sample came out.
    if (r.status != 0 || r.out.size() < 2) {
        why = "ffmpeg could not decode " + path.string() + ": " + r.err;
        decoded.erase(name);
        static const std::vector<float> none;
        return none;
    }
    // Each pair of bytes is a little-endian signed 16-bit sample: 0x00 0x80 gives -32768, which
    // becomes -1.0. A trailing odd byte is ignored.
    for (size_t i = 0; i + 1 < r.out.size(); i += 2) {
        const auto v = static_cast<int16_t>(static_cast<uint8_t>(r.out[i]) |
                                            static_cast<uint8_t>(r.out[i + 1]) << 8);
        samples.push_back(static_cast<float>(v) / 32768.0f);
    }
    return samples;
}

// Adds into out without clamping, starting at the sample index at × Rate rounded. Anything past
// the end of out is dropped.
void Lay(std::vector<float>& out, const std::vector<float>& sample, double at, double gain) {
    const auto first = static_cast<size_t>(std::lround(at * Rate));
    for (size_t i = 0; i < sample.size() && first + i < out.size(); ++i)
        out[first + i] += static_cast<float>(gain * sample[i]);
}

} // namespace

std::optional<TestSong::TSong> DrumMachineSong(const std::string& form, double bpm, uint64_t seed,
                                               double lead, std::string& why, int bars) {
    using namespace TestSong::detail;
    // These checks come before the argument check, so a missing kit or ffmpeg gives nullopt rather
    // than an exception, even for bad arguments.
    if (!fs::exists(KitFolder)) {
        why = std::string("no drum kit in ") + KitFolder +
              " (scripts/install-deps test installs hydrogen-data)";
        return std::nullopt;
    }
    if (!fs::exists(Ffmpeg)) {
        why = "ffmpeg is not installed (scripts/install-deps test)";
        return std::nullopt;
    }
    // The negated comparisons also reject a NaN bpm.
    if (form.empty() || form.find_first_not_of("AB") != std::string::npos || !(bpm >= 40) ||
        !(bpm <= 240) || lead < 0 || bars < 1)
        throw std::invalid_argument("a drum-machine song has a form of A and B, 40-240 bpm");
    // There are 15 samples, five pieces at three layers. The first one that fails returns nullopt,
    // with why set by Sample. kit holds pointers into Sample's cache.
    const char* layers[] = {"Soft", "Med", "Hard"};
    std::map<std::string, std::array<const std::vector<float>*, 3>> kit;
    for (const char* piece : {"Kick", "Snare", "HatClosed", "HatOpen", "Crash"}) {
        for (size_t l = 0; l < 3; ++l) {
            const std::vector<float>& sample = Sample(std::string(piece) + "-" + layers[l], why);
            if (sample.empty())
                return std::nullopt;
            kit[piece][l] = &sample;
        }
    }
    // A piece at a velocity layer picked by chance around `layer` (0 soft, 2 hard).
    auto hit = [&](const char* piece, int layer, uint64_t key) -> const std::vector<float>& {
        // The shift is -1, 0 or +1, and the clamp keeps the layer index in 0–2. So a "hard"
        // request (2) with a shift of +1 stays at 2.
        const int shift = Uniform(key) < -0.6 ? -1 : Uniform(key) > 0.6 ? 1 : 0;
        return *kit[piece][static_cast<size_t>(std::clamp(layer + shift, 0, 2))];
    };

    // For example, 120 bpm gives a 0.5 s beat, and 8 bars give a 16 s section. For form "AB" with
    // lead 1, the buffer holds (1 + 32 + 1.5) × Rate samples, which leaves a 1.5 s tail after the
    // last section.
    const double beat = 60.0 / bpm;
    const double section = 4 * beat * bars;
    TestSong::TSong song;
    std::vector<float> mono(static_cast<size_t>((lead + section * form.size() + 1.5) * Rate), 0);
    // The lead gets a crash at 0 and kind A's first chord held an octave up for the whole lead. It
    // adds no beats or downbeats.
    if (lead > 0) {
        Lay(mono, *kit["Crash"][1], 0, 0.35);
        const auto& chord = KindOf('A').chords[0];
        for (int note : chord)
            Tone(mono, 0, lead, note + 12, 0.05, 2.0);
    }
    for (size_t s = 0; s < form.size(); ++s) {
        const bool chorus = form[s] == 'B';
        const TKind& kind = KindOf(form[s]);
        const double start = lead + section * static_cast<double>(s);
        song.sectionStarts.push_back(start);
        if (chorus)
            song.chorusStarts.push_back(start);
        for (int bar = 0; bar < bars; ++bar) {
            const double barStart = start + 4 * beat * bar;
            // The per-bar key mixes the seed, the section index (shifted by 20) and the bar
            // (shifted by 8). The eighth index and the offsets 11, 23 and 99 then give hits at the
            // same moment different keys.
            const uint64_t key = Mix(seed ^ (s << 20) ^ (static_cast<uint64_t>(bar) << 8));
            song.downbeats.push_back(barStart);
            for (int b = 0; b < 4; ++b)
                song.beats.push_back(barStart + b * beat);
            if (bar == 0)
                Lay(mono, hit("Crash", 1, key + 99), barStart, 0.35);
            for (int e = 0; e < 8; ++e) {
                const double at = barStart + e * beat / 2;
                const uint64_t n = key + static_cast<uint64_t>(e);
                // Eighth 7 of every bar where bar % 4 == 3 gets the open hat. Every other eighth
                // gets a closed hat: layer 1 on the beat, layer 0 off it.
                if (e == 7 && bar % 4 == 3)
                    Lay(mono, hit("HatOpen", 1, n), at, 0.25);
                else
                    Lay(mono, hit("HatClosed", e % 2 == 0 ? 1 : 0, n), at, 0.3);
                // Eighths 0 and 4 are beats 1 and 3; eighths 2 and 6 below are beats 2 and 4.
                if (e == 0 || e == 4)
                    Lay(mono, hit("Kick", 2, n + 11), at, 0.8);
                if (e == 2 || e == 6)
                    Lay(mono, hit("Snare", chorus ? 2 : 1, n + 23), at, 0.55);
            }
            // The bar number picks one of chords 0–3 in turn, so a kind needs at least four
            // chords.
            const auto& chord = kind.chords[static_cast<size_t>(bar % 4)];
            // In a chorus, the bass sounds on every beat an octave down, and the chord notes are
            // stabbed on each off-beat. In a verse, the bass sounds on beats 1 and 3, and the
            // chord is held for the whole bar.
            if (chorus) {
                for (int b = 0; b < 4; ++b) {
                    Tone(mono, barStart + b * beat, 0.9 * beat, chord[0] - 12, 0.2, 0.5);
                    for (int note : chord)
                        Tone(mono, barStart + (b + 0.5) * beat, 0.4 * beat, note + 12, 0.06, 0.2);
                }
            } else {
                for (int b = 0; b < 4; b += 2)
                    Tone(mono, barStart + b * beat, 1.8 * beat, chord[0] - 12, 0.2, 0.6);
                for (int note : chord)
                    Tone(mono, barStart, 4 * beat, note + 12, 0.06, 1.5);
            }
        }
    }
    // All the timing lists are complete before Finish receives the mixed buffer.
    Finish(song, mono, seed, 50, {});
    return song;
}
