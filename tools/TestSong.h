#pragma once
// Synthetic songs of a known form, for the tests of the chorus pick and for make-test-disc --song:
// sections of four-four bars, each kind with its own chords and rhythm, laid out as a form such
// as "ABABCB", at a tempo of 80 to 160 beats a minute. A repetition of a section is like the
// others but not the same (its own melody notes, loudness within 1.5 dB, note velocities), and a
// little white noise lies under everything. The song is a pure function of its form, tempo and
// seed, so a test can make it again and knows where every section starts.
//
//  A (verse):  Am F C G, held chords, bass and kick on beats 1 and 3, hi-hat eighths
//  B (chorus): Dm Bb Gm E, stabbed chords and kick on every beat, snare on 2 and 4
//  C (bridge): Eb Ab Db B, arpeggiated eighths, no drums
//  D (outro):  F#m A E C#, held chords an octave up, no drums

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSong {

inline constexpr int SampleRate = 44100;

struct TSong {
    std::vector<int16_t> pcm;          // interleaved stereo, the same on both channels
    std::vector<double> sectionStarts; // seconds, one per letter of the form
    std::vector<double> chorusStarts;  // seconds, where every B section starts
    int64_t Frames() const { return static_cast<int64_t>(pcm.size() / 2); }
};

namespace detail {

// splitmix64: the generator's only source of chance.
inline uint64_t Mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}
// A number in [-1, 1) from a key.
inline double Uniform(uint64_t key) {
    return static_cast<double>(Mix(key) >> 11) / 4503599627370496.0 - 1;
}

inline double Hz(int midi) {
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Adds a note of three harmonics with a 5 ms attack and an exponential decay.
inline void Tone(std::vector<float>& out, double at, double length, int midi, double gain,
                 double decay) {
    const auto first = static_cast<int64_t>(at * SampleRate);
    const auto count = static_cast<int64_t>(length * SampleRate);
    const double attack = 0.005 * SampleRate;
    const double fade = std::exp(-1.0 / (decay * SampleRate));
    for (int h = 1; h <= 3; ++h) {
        const double w = 2 * 3.14159265358979323846 * Hz(midi) * h / SampleRate;
        if (w >= 3.1)
            continue;
        const double cw = std::cos(w), sw = std::sin(w);
        double c = 1, s = 0, env = gain / h;
        for (int64_t i = 0; i < count && first + i < static_cast<int64_t>(out.size()); ++i) {
            const double ramp = std::min(1.0, static_cast<double>(i) / attack);
            // The last 10 ms fade out, so a note ends without a click.
            const double tail = std::min(1.0, static_cast<double>(count - i) / (0.01 * SampleRate));
            out[static_cast<size_t>(first + i)] += static_cast<float>(s * env * ramp * tail);
            const double c2 = c * cw - s * sw;
            s = s * cw + c * sw;
            c = c2;
            env *= fade;
        }
    }
}

// Adds a drum: a falling sine (kick), or noise with a body (snare), or a short noise (hi-hat).
inline void Drum(std::vector<float>& out, double at, char kind, double gain, uint64_t key) {
    const auto first = static_cast<int64_t>(at * SampleRate);
    const double length = kind == 'h' ? 0.05 : 0.2;
    const double decay = kind == 'h' ? 0.012 : kind == 's' ? 0.05 : 0.08;
    double phase = 0;
    for (int64_t i = 0; i < static_cast<int64_t>(length * SampleRate) &&
                        first + i < static_cast<int64_t>(out.size());
         ++i) {
        const double t = static_cast<double>(i) / SampleRate;
        const double env = gain * std::exp(-t / decay);
        double v = 0;
        if (kind == 'k') {
            phase += 2 * 3.14159265358979323846 * (50 + 70 * std::exp(-t / 0.03)) / SampleRate;
            v = std::sin(phase);
        } else {
            v = Uniform(key * 1000003 + static_cast<uint64_t>(i));
            if (kind == 's')
                v = 0.6 * v + 0.4 * std::sin(2 * 3.14159265358979323846 * 185 * t);
        }
        out[static_cast<size_t>(first + i)] += static_cast<float>(v * env);
    }
}

struct TKind {
    std::array<std::array<int, 3>, 4> chords; // MIDI notes of the chord of each bar
    char rhythm;                              // 'h' held, 's' stabbed, 'a' arpeggio
    bool drums;
    int octave; // semitones added to the chords
};

inline const TKind& KindOf(char letter) {
    static const TKind kinds[] = {
        {{{{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}}}, 'h', true, 12},  // A
        {{{{50, 53, 57}, {46, 50, 53}, {55, 58, 62}, {52, 56, 59}}}, 's', true, 12},  // B
        {{{{51, 55, 58}, {56, 60, 63}, {49, 53, 56}, {47, 51, 54}}}, 'a', false, 12}, // C
        {{{{54, 57, 61}, {57, 61, 64}, {52, 56, 59}, {49, 53, 56}}}, 'h', false, 24}, // D
    };
    if (letter < 'A' || letter > 'D')
        throw std::invalid_argument(std::string("a song's sections are A to D, not ") + letter);
    return kinds[letter - 'A'];
}

} // namespace detail

// form: letters A to D; bpm: 40 to 240; bars: of every section; noiseDb: the noise's peak below
// full scale. The song is scaled to peaks of -3 dBFS (the noise with it).
inline TSong MakeSong(const std::string& form, double bpm, uint64_t seed, int bars = 8,
                      double noiseDb = 45) {
    using namespace detail;
    if (form.empty() || !(bpm >= 40 && bpm <= 240) || bars < 1 || bars > 64)
        throw std::invalid_argument("a song needs a form, a tempo of 40-240 bpm and 1-64 bars");
    const double beat = 60.0 / bpm;
    const double section = beat * 4 * bars;
    const double tail = 1.0; // the last notes ring out
    TSong song;
    std::vector<float> mono(static_cast<size_t>((section * form.size() + tail) * SampleRate), 0);
    std::array<int, 4> seen{};
    for (size_t s = 0; s < form.size(); ++s) {
        const TKind& kind = KindOf(form[s]);
        const int occurrence = seen[static_cast<size_t>(form[s] - 'A')]++;
        // Every key of chance of this section depends on the seed, the kind and the occurrence.
        const uint64_t key = Mix(seed ^ (static_cast<uint64_t>(form[s]) << 32) ^
                                 (static_cast<uint64_t>(occurrence) << 40));
        const double start = section * static_cast<double>(s);
        song.sectionStarts.push_back(start);
        if (form[s] == 'B')
            song.chorusStarts.push_back(start);
        const double level = std::pow(10.0, 1.5 * Uniform(key) / 20);
        for (int bar = 0; bar < bars; ++bar) {
            const auto& chord = kind.chords[static_cast<size_t>(bar % 4)];
            const double barStart = start + bar * 4 * beat;
            auto velocity = [&](uint64_t n) {
                return level * (1 + 0.2 * Uniform(key + 7919 * static_cast<uint64_t>(bar) + n));
            };
            // The chord.
            if (kind.rhythm == 'h') {
                for (int note : chord)
                    Tone(mono, barStart, 4 * beat, note + kind.octave, 0.12 * velocity(note), 1.5);
            } else if (kind.rhythm == 's') {
                for (int b = 0; b < 4; ++b)
                    for (int note : chord)
                        Tone(mono, barStart + b * beat, 0.8 * beat, note + kind.octave,
                             0.15 * velocity(static_cast<uint64_t>(note + 100 * b)), 0.25);
            } else {
                for (int e = 0; e < 8; ++e)
                    Tone(mono, barStart + e * beat / 2, beat / 2,
                         chord[static_cast<size_t>(e % 3)] + kind.octave + (e >= 6 ? 12 : 0),
                         0.2 * velocity(static_cast<uint64_t>(e)), 0.3);
            }
            // The bass: the chord's root two octaves down, on 1 and 3 (every beat in B).
            for (int b = 0; b < 4; b += kind.rhythm == 's' ? 1 : 2)
                Tone(mono, barStart + b * beat, (kind.rhythm == 's' ? 1 : 2) * beat * 0.9,
                     chord[0] - 12, 0.18 * velocity(static_cast<uint64_t>(200 + b)), 0.6);
            // A melody note on every beat, from the chord an octave up: the part that changes
            // from one repetition to the next.
            for (int b = 0; b < 4; ++b) {
                const auto pick = Mix(key + 31 * static_cast<uint64_t>(bar * 4 + b)) % 3;
                Tone(mono, barStart + b * beat, 0.9 * beat, chord[pick] + kind.octave + 12,
                     0.08 * velocity(static_cast<uint64_t>(300 + b)), 0.4);
            }
            if (kind.drums) {
                for (int e = 0; e < 8; ++e) {
                    const double at = barStart + e * beat / 2;
                    const auto n = static_cast<uint64_t>(bar * 8 + e) + (key << 8);
                    Drum(mono, at, 'h', 0.05 * level, n);
                    if (e % 2 == 0 && (kind.rhythm == 's' || e % 4 == 0))
                        Drum(mono, at, 'k', 0.5 * level, n);
                    if (kind.rhythm == 's' && e % 4 == 2)
                        Drum(mono, at, 's', 0.25 * level, n);
                }
            }
        }
    }
    float peak = 0;
    for (float v : mono)
        peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? 32768 * std::pow(10.0, -3.0 / 20) / peak : 1;
    const double noise = 32768 * std::pow(10.0, -noiseDb / 20);
    song.pcm.resize(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        const double v = mono[i] * scale + noise * Uniform(seed * 0x100000001B3u + i);
        const auto sample = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        song.pcm[2 * i] = sample;
        song.pcm[2 * i + 1] = sample;
    }
    return song;
}

} // namespace TestSong
