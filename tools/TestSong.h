#pragma once
// Synthetic songs of a known form, for the tests of the chorus pick, of the beats and bars of the
// track analysis, and for make-test-disc --song: sections of four-four bars, each kind with its own
// chords and rhythm, laid out as a form such as "ABABCB", at a tempo of 70 to 180 beats a minute
// (40-240 accepted). A repetition of a section is like the others but not the same (its own melody
// notes, loudness within 1.5 dB, note velocities), and a little white noise lies under everything.
// The song is a pure function of its form, tempo, seed and extras, so a test can make it again and
// knows where every section, every beat and every bar starts.
//
//  A (verse):  Am F C G, held chords, bass and kick on beats 1 and 3, hi-hat eighths
//  B (chorus): Dm Bb Gm E, stabbed chords and kick on every beat, snare on 2 and 4
//  C (bridge): Eb Ab Db B, arpeggiated eighths, no drums
//  D (outro):  F#m A E C#, held chords an octave up, no drums
//
// The extras (TSongRecipe) put the music off the track's first frame (applause, a free intro, a
// pickup), break the bars' sameness (fills, a two-bar break), and add what a cut must keep clear of
// (a silence, a fade to silence, applause). MakeDrone makes a track without any beat.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSong {

inline constexpr int SampleRate = 44100;

// A stretch of a song, in seconds from its first frame.
struct TSpan {
    double start = 0;
    double end = 0;
};

struct TSong {
    std::vector<int16_t> pcm;          // interleaved stereo, the same on both channels
    std::vector<double> sectionStarts; // seconds, one per letter of the form (within the track)
    std::vector<double> chorusStarts;  // seconds, where every B section starts
    std::vector<double> beats;         // seconds, every beat played (pickup, breaks included)
    std::vector<double> downbeats;     // seconds, every bar's first beat
    std::vector<TSpan> silences;       // digital silence
    std::vector<TSpan> fades;          // the music falling to silence
    std::vector<TSpan> applause;       // clapping without pitch or beat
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

// A held note of three harmonics that swells in over `attack` seconds and out over the last
// `release` ones, with a slow tremolo: no onset a beat tracker could hold on to.
inline void Pad(std::vector<float>& out, double at, double length, int midi, double gain,
                double attack, double release, double tremoloPhase) {
    const auto first = static_cast<int64_t>(at * SampleRate);
    const auto count = static_cast<int64_t>(length * SampleRate);
    const double pi = 3.14159265358979323846;
    for (int h = 1; h <= 3; ++h) {
        const double w = 2 * pi * Hz(midi) * h / SampleRate;
        if (w >= 3.1)
            continue;
        for (int64_t i = 0; i < count && first + i < static_cast<int64_t>(out.size()); ++i) {
            const double t = static_cast<double>(i) / SampleRate;
            const double rest = static_cast<double>(count - i) / SampleRate;
            const double env = std::min({1.0, t / attack, rest / release}) *
                               (1 + 0.25 * std::sin(2 * pi * 0.23 * t + tremoloPhase));
            out[static_cast<size_t>(first + i)] +=
                static_cast<float>(gain / h * env * std::sin(w * static_cast<double>(i)));
        }
    }
}

// Applause in [from, to): a bed of soft noise, and claps at random (about 30 a second, each a
// 30 ms burst of noise through a resonance between 800 Hz and 2.5 kHz), with 0.4 s swells at
// either end. Its peak is 1.
inline std::vector<float> Applause(double seconds, uint64_t key) {
    const double pi = 3.14159265358979323846;
    std::vector<float> out(static_cast<size_t>(seconds * SampleRate), 0);
    // The bed: noise through a one-pole low-pass near 3 kHz.
    double low = 0;
    const double a = std::exp(-2 * pi * 3000.0 / SampleRate);
    for (size_t i = 0; i < out.size(); ++i) {
        low = a * low + (1 - a) * Uniform(key * 0x9E3779B1u + i);
        out[i] = static_cast<float>(0.6 * low);
    }
    double at = 0;
    for (uint64_t n = 0;; ++n) {
        // Exponential gaps of 1/30 s on average.
        at += -std::log(0.5 * (1 + Uniform(key + 3 * n)) + 1e-9) / 30;
        const auto first = static_cast<int64_t>(at * SampleRate);
        if (first >= static_cast<int64_t>(out.size()))
            break;
        const double f = 1650 + 850 * Uniform(key + 3 * n + 1);
        const double gain = 0.65 + 0.35 * Uniform(key + 3 * n + 2);
        // A two-pole resonator of bandwidth f / 2.
        const double r = std::exp(-pi * (f / 2) / SampleRate);
        const double c1 = 2 * r * std::cos(2 * pi * f / SampleRate), c2 = -r * r;
        double y1 = 0, y2 = 0;
        for (int64_t i = 0;
             i < SampleRate * 3 / 100 && first + i < static_cast<int64_t>(out.size()); ++i) {
            const double t = static_cast<double>(i) / SampleRate;
            const double x = Uniform(Mix(key + n) + static_cast<uint64_t>(i)) *
                             std::min(1.0, t / 0.001) * std::exp(-t / 0.006);
            const double y = x + c1 * y1 + c2 * y2;
            y2 = y1;
            y1 = y;
            out[static_cast<size_t>(first + i)] += static_cast<float>(gain * y * (1 - r));
        }
    }
    float peak = 0;
    for (float v : out)
        peak = std::max(peak, std::abs(v));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / SampleRate;
        const double swell = std::min({1.0, t / 0.4, (seconds - t) / 0.4});
        out[i] = static_cast<float>(out[i] / std::max(peak, 1e-6f) * swell);
    }
    return out;
}

// Scales mono to peaks of -3 dBFS, adds the noise (times noiseGain of the frame) and writes both
// channels.
inline void Finish(TSong& song, const std::vector<float>& mono, uint64_t seed, double noiseDb,
                   const std::vector<float>& noiseGain) {
    float peak = 0;
    for (float v : mono)
        peak = std::max(peak, std::abs(v));
    const double scale = peak > 0 ? 32768 * std::pow(10.0, -3.0 / 20) / peak : 1;
    const double noise = 32768 * std::pow(10.0, -noiseDb / 20);
    song.pcm.resize(mono.size() * 2);
    for (size_t i = 0; i < mono.size(); ++i) {
        const double g = noiseGain.empty() ? 1.0 : noiseGain[i];
        const double v = mono[i] * scale + noise * g * Uniform(seed * 0x100000001B3u + i);
        const auto sample = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        song.pcm[2 * i] = sample;
        song.pcm[2 * i + 1] = sample;
    }
}

} // namespace detail

// What a song is made of beyond its form, tempo and seed. The defaults give the plain song.
struct TSongRecipe {
    std::string form;    // letters A to D
    double bpm = 120;    // 40 to 240
    uint64_t seed = 1;   // the song's chance
    int bars = 8;        // of every section, 1 to 64
    double noiseDb = 45; // the noise's peak below full scale
    // Before the music, in this order: applause, then a free intro (held chords swelling in, no
    // beat). The first downbeat comes after both. The last `pickup` beats of the intro (0 to 3)
    // carry melody notes and hi-hats, an upbeat into the first bar.
    double applauseBefore = 0; // seconds
    double intro = 0;          // seconds
    int pickup = 0;
    // Bars that differ: a snare fill on sixteenths over the second half of the last bar before
    // every chorus, and a break over the last two bars of section `breakAt` (counted from 0; -1
    // none) in which only the bass plays, on the downbeat.
    bool fills = false;
    int breakAt = -1;
    // After the music: its last `fadeOut` seconds fall to silence (straight down in amplitude,
    // the noise with them, then a second of silence), and applause of `applauseAfter` seconds
    // starts as its last bar ends (over its last notes' ring).
    double fadeOut = 0;
    double applauseAfter = 0;
    // Digital silence in place of whatever was there (none when empty); its beats are no beats.
    TSpan silence;
    // The track cut to this many seconds when shorter than the song (0: the whole song).
    double length = 0;
};

// The song of a recipe. The song is scaled to peaks of -3 dBFS (the noise with it).
inline TSong MakeSong(const TSongRecipe& recipe) {
    using namespace detail;
    const std::string& form = recipe.form;
    const double bpm = recipe.bpm;
    const int bars = recipe.bars;
    if (form.empty() || !(bpm >= 40 && bpm <= 240) || bars < 1 || bars > 64)
        throw std::invalid_argument("a song needs a form, a tempo of 40-240 bpm and 1-64 bars");
    const double beat = 60.0 / bpm;
    const double section = beat * 4 * bars;
    const double tail = 1.0; // the last notes ring out
    if (!(recipe.applauseBefore >= 0 && recipe.intro >= 0 && recipe.fadeOut >= 0 &&
          recipe.applauseAfter >= 0 && recipe.length >= 0 &&
          recipe.silence.end >= recipe.silence.start) ||
        recipe.pickup < 0 || recipe.pickup > 3 || recipe.intro < recipe.pickup * beat - 1e-9 ||
        recipe.fadeOut > section * static_cast<double>(form.size()) ||
        (recipe.breakAt >= 0 && (bars < 2 || recipe.breakAt >= static_cast<int>(form.size()))))
        throw std::invalid_argument("a song's extras do not fit its form and tempo");
    const double first = recipe.applauseBefore + recipe.intro; // the first downbeat
    const double musicEnd = first + section * static_cast<double>(form.size());
    TSong song;
    std::vector<float> mono(
        static_cast<size_t>((first + section * form.size() + std::max(tail, recipe.applauseAfter)) *
                            SampleRate),
        0);
    std::array<int, 4> seen{};
    if (recipe.intro > 0) {
        const TKind& kind = KindOf(form[0]);
        const double phase = 3 * Uniform(recipe.seed + 17);
        for (int note : kind.chords[0])
            Pad(mono, recipe.applauseBefore, recipe.intro + 0.3, note + kind.octave, 0.1,
                std::min(1.5, recipe.intro / 2), 0.3, phase);
        for (int k = recipe.pickup; k >= 1; --k) {
            const double at = first - k * beat;
            song.beats.push_back(at);
            const auto& chord = kind.chords[0];
            Tone(mono, at, 0.9 * beat, chord[static_cast<size_t>(3 - k)] + kind.octave + 12, 0.08,
                 0.4);
            Drum(mono, at, 'h', 0.05, Mix(recipe.seed + static_cast<uint64_t>(k)));
        }
    }
    for (size_t s = 0; s < form.size(); ++s) {
        const TKind& kind = KindOf(form[s]);
        const int occurrence = seen[static_cast<size_t>(form[s] - 'A')]++;
        // Every key of chance of this section depends on the seed, the kind and the occurrence.
        const uint64_t key = Mix(recipe.seed ^ (static_cast<uint64_t>(form[s]) << 32) ^
                                 (static_cast<uint64_t>(occurrence) << 40));
        const double start = first + section * static_cast<double>(s);
        song.sectionStarts.push_back(start);
        if (form[s] == 'B')
            song.chorusStarts.push_back(start);
        const double level = std::pow(10.0, 1.5 * Uniform(key) / 20);
        for (int bar = 0; bar < bars; ++bar) {
            const auto& chord = kind.chords[static_cast<size_t>(bar % 4)];
            const double barStart = start + bar * 4 * beat;
            song.downbeats.push_back(barStart);
            for (int b = 0; b < 4; ++b)
                song.beats.push_back(barStart + b * beat);
            auto velocity = [&](uint64_t n) {
                return level * (1 + 0.2 * Uniform(key + 7919 * static_cast<uint64_t>(bar) + n));
            };
            if (static_cast<int>(s) == recipe.breakAt && bar >= bars - 2) {
                // The break: the bass alone, on the downbeat.
                Tone(mono, barStart, 3.6 * beat, chord[0] - 12, 0.18 * velocity(200), 0.6);
                continue;
            }
            const bool fill =
                recipe.fills && bar == bars - 1 && s + 1 < form.size() && form[s + 1] == 'B';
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
            if (kind.drums || fill) {
                for (int e = 0; e < (fill ? 4 : 8); ++e) {
                    const double at = barStart + e * beat / 2;
                    const auto n = static_cast<uint64_t>(bar * 8 + e) + (key << 8);
                    Drum(mono, at, 'h', 0.05 * level, n);
                    if (e % 2 == 0 && (kind.rhythm == 's' || e % 4 == 0))
                        Drum(mono, at, 'k', 0.5 * level, n);
                    if (kind.rhythm == 's' && e % 4 == 2)
                        Drum(mono, at, 's', 0.25 * level, n);
                }
            }
            if (fill) {
                // Kick on 3, then snare sixteenths growing to the chorus.
                const auto n = static_cast<uint64_t>(bar * 8) + (key << 8) + 5000;
                Drum(mono, barStart + 2 * beat, 'k', 0.5 * level, n);
                for (int i = 0; i < 8; ++i)
                    Drum(mono, barStart + 2 * beat + i * beat / 4, 's', (0.12 + 0.025 * i) * level,
                         n + static_cast<uint64_t>(i) + 1);
            }
        }
    }
    std::vector<float> noiseGain;
    if (recipe.fadeOut > 0) {
        noiseGain.assign(mono.size(), 1.0f);
        const double from = musicEnd - recipe.fadeOut;
        for (size_t i = static_cast<size_t>(from * SampleRate); i < mono.size(); ++i) {
            const double t = static_cast<double>(i) / SampleRate;
            const auto g = static_cast<float>(std::max(0.0, (musicEnd - t) / recipe.fadeOut));
            mono[i] *= g;
            noiseGain[i] = g;
        }
        song.fades.push_back({from, musicEnd});
    }
    if (recipe.applauseBefore > 0 || recipe.applauseAfter > 0) {
        float peak = 0;
        for (float v : mono)
            peak = std::max(peak, std::abs(v));
        const float gain = 0.5f * (peak > 0 ? peak : 1.0f);
        auto add = [&](double at, double seconds, uint64_t key) {
            const std::vector<float> clapping = Applause(seconds, key);
            const auto from = static_cast<size_t>(at * SampleRate);
            for (size_t i = 0; i < clapping.size() && from + i < mono.size(); ++i) {
                mono[from + i] += gain * clapping[i];
                if (!noiseGain.empty())
                    noiseGain[from + i] = 1;
            }
            song.applause.push_back({at, at + seconds});
        };
        if (recipe.applauseBefore > 0)
            add(0, recipe.applauseBefore, Mix(recipe.seed + 101));
        if (recipe.applauseAfter > 0)
            add(musicEnd, recipe.applauseAfter, Mix(recipe.seed + 202));
    }
    if (recipe.length > 0 && static_cast<size_t>(recipe.length * SampleRate) < mono.size()) {
        mono.resize(static_cast<size_t>(recipe.length * SampleRate));
        if (!noiseGain.empty())
            noiseGain.resize(mono.size());
    }
    Finish(song, mono, recipe.seed, recipe.noiseDb, noiseGain);
    const double end = static_cast<double>(song.Frames()) / SampleRate;
    if (recipe.silence.end > recipe.silence.start) {
        const auto from =
            std::min(song.pcm.size(), 2 * static_cast<size_t>(recipe.silence.start * SampleRate));
        const auto to =
            std::min(song.pcm.size(), 2 * static_cast<size_t>(recipe.silence.end * SampleRate));
        std::fill(song.pcm.begin() + static_cast<std::ptrdiff_t>(from),
                  song.pcm.begin() + static_cast<std::ptrdiff_t>(to), int16_t{0});
        song.silences.push_back(recipe.silence);
    }
    // Beats that are no longer there: past the end, in the silence.
    auto gone = [&](double t) {
        return t >= end || (t >= recipe.silence.start && t < recipe.silence.end);
    };
    std::erase_if(song.beats, gone);
    std::erase_if(song.downbeats, gone);
    std::erase_if(song.sectionStarts, [&](double t) { return t >= end; });
    std::erase_if(song.chorusStarts, [&](double t) { return t >= end; });
    return song;
}

// form: letters A to D; bpm: 40 to 240; bars: of every section; noiseDb: the noise's peak below
// full scale. The plain song (TSongRecipe's defaults).
inline TSong MakeSong(const std::string& form, double bpm, uint64_t seed, int bars = 8,
                      double noiseDb = 45) {
    TSongRecipe recipe;
    recipe.form = form;
    recipe.bpm = bpm;
    recipe.seed = seed;
    recipe.bars = bars;
    recipe.noiseDb = noiseDb;
    return MakeSong(recipe);
}

// A track without a beat: a held chord (A, E, A, C#) swelling in over 2 s and out over the last
// 2 s, with slow tremolos, over the noise of the songs.
inline TSong MakeDrone(double seconds, uint64_t seed, double noiseDb = 45) {
    using namespace detail;
    if (!(seconds > 0 && seconds < 3600))
        throw std::invalid_argument("a drone lasts more than no time and less than an hour");
    std::vector<float> mono(static_cast<size_t>(seconds * SampleRate), 0);
    const int notes[] = {45, 52, 57, 61};
    for (size_t k = 0; k < 4; ++k)
        Pad(mono, 0, seconds, notes[k], 0.2, 2, 2, 6.28 * Uniform(seed + k));
    TSong song;
    detail::Finish(song, mono, seed, noiseDb, {});
    return song;
}

} // namespace TestSong
