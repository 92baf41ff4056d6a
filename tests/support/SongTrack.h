#pragma once
// A synthetic song (tools/TestSong.h) as a track of an in-memory test drive.

#include "cdaudio/drive/CdTestDrives.h"
#include "tools/TestSong.h"

#include <cstdint>
#include <cstring>
#include <string>

inline CdTestTrack SongTrack(const TestSong::TSong& song) {
    CdTestTrack track;
    track.pcm.resize(song.pcm.size() * 2);
    std::memcpy(track.pcm.data(), song.pcm.data(), track.pcm.size());
    return track;
}

// A song of form at 120 beats a minute, in sections of four bars (8 s).
inline CdTestTrack SongTrack(const std::string& form, uint64_t seed) {
    return SongTrack(TestSong::MakeSong(form, 120, seed, 4));
}
