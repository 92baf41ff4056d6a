// A private PulseAudio server, played to the way the window plays (Qt Multimedia's default output,
// CD format, push mode) and recorded from its monitor: the recording holds the tone played, and
// the moment it sounded is known. The delay after the play call is printed, with a lenient bound.

#include "tests/support/PulseRecorder.h"
#include "tests/support/PulseServer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <numbers>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int Amplitude = 16000;

// One second of a 1 kHz sine in both channels, 16-bit little-endian stereo at 44100 Hz.
QByteArray Tone() {
    QByteArray bytes;
    for (int i = 0; i < TPulseRecorder::Rate; ++i) {
        const auto value = static_cast<int16_t>(
            std::lround(Amplitude * std::sin(2 * std::numbers::pi * 1000.0 * i / 44100.0)));
        for (int channel = 0; channel < 2; ++channel)
            bytes.append(reinterpret_cast<const char*>(&value), 2);
    }
    return bytes;
}

struct Measured {
    double frequency; // Hz, from the sign changes
    double level;     // root mean square
};

// The frequency and level of one channel of frames [first, first + count).
Measured Measure(const std::vector<int16_t>& samples, size_t first, size_t count, int channel) {
    int changes = 0;
    double power = 0;
    for (size_t f = first; f < first + count; ++f) {
        const int16_t s = samples[2 * f + channel];
        power += static_cast<double>(s) * s;
        if (f > first && (samples[2 * (f - 1) + channel] < 0) != (s < 0))
            ++changes;
    }
    return {changes / 2.0 * TPulseRecorder::Rate / static_cast<double>(count),
            std::sqrt(power / static_cast<double>(count))};
}

} // namespace

TEST(PulseServer, RecordsTheTonePlayedThroughTheDefaultOutput) {
    if (!TPulseServer::Installed())
        GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps test)";
    TPulseServer server;
    ASSERT_TRUE(server.Running()) << server.Problem();
    server.UseInThisProcess();

    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    ASSERT_EQ(device.id().toStdString(), TPulseServer::Sink())
        << device.description().toStdString();
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Int16);
    ASSERT_TRUE(device.isFormatSupported(format));

    TPulseRecorder recorder(server);
    ASSERT_TRUE(recorder.Recording()) << recorder.Problem();

    // The tone between 0.1 s of silence before and after it: what the server loses while its sink
    // wakes up, and what a sink holds back of the last period when the writing stops, is silence,
    // not the tone's ends.
    const QByteArray pad(TPulseRecorder::Rate / 10 * 4, '\0');
    const QByteArray tone = pad + Tone() + pad;
    QAudioSink sink(device, format);
    const auto played = TPulseRecorder::Clock::now();
    QIODevice* io = sink.start();
    ASSERT_NE(io, nullptr);
    // Fed as the window feeds it: whatever the sink takes, as it frees room.
    qint64 written = 0;
    const auto end = played + 5s;
    while (TPulseRecorder::Clock::now() < end) {
        if (written < tone.size()) {
            const qint64 room = std::min<qint64>(sink.bytesFree() / 4 * 4, tone.size() - written);
            if (room > 0)
                written += io->write(tone.constData() + written, room);
        } else if (sink.state() == QAudio::IdleState) {
            break;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(2ms);
    }
    std::this_thread::sleep_for(200ms); // the tail through the server to the recorder
    sink.stop();
    ASSERT_EQ(written, tone.size());

    const auto onset = recorder.FirstAbove(Amplitude / 4, played);
    ASSERT_TRUE(onset.has_value()) << "the tone was not recorded";
    const auto delay =
        std::chrono::duration_cast<std::chrono::milliseconds>(onset->at - played) - 100ms;
    const auto arrived =
        std::chrono::duration_cast<std::chrono::milliseconds>(onset->arrived - played) - 100ms;
    std::cout << "sound figures: the tone sounded " << delay.count()
              << " ms after the play call (its block reached the recorder at " << arrived.count()
              << " ms)\n";
    EXPECT_LT(delay, 2s);

    const std::vector<int16_t> samples = recorder.Samples();
    // The tone from 50 ms after its first loud frame on, 0.8 s of it, in each channel.
    const size_t from = onset->frame + TPulseRecorder::Rate / 20;
    ASSERT_GE(samples.size() / 2, from + TPulseRecorder::Rate * 4 / 5);
    for (int channel = 0; channel < 2; ++channel) {
        const Measured m = Measure(samples, from, TPulseRecorder::Rate * 4 / 5, channel);
        EXPECT_NEAR(m.frequency, 1000.0, 5.0) << "channel " << channel;
        EXPECT_NEAR(m.level, Amplitude / std::numbers::sqrt2, Amplitude * 0.03)
            << "channel " << channel;
    }
    // All of it and nothing else: one second from the first loud frame to the last.
    size_t last = onset->frame;
    for (size_t f = onset->frame; f < samples.size() / 2; ++f)
        if (std::abs(samples[2 * f]) >= Amplitude / 4)
            last = f;
    EXPECT_NEAR(static_cast<double>(last - onset->frame), TPulseRecorder::Rate, 50.0);
}
