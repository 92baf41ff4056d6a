#include "app/SoundOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

#include <algorithm>
#include <utility>

namespace {

// The system's default output through Qt Multimedia, fed in push mode.
class TQtSoundOutput : public TSoundOutput {
  public:
    ~TQtSoundOutput() override { TQtSoundOutput::Close(); }

    bool Open(std::string& problem) override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            problem = QCoreApplication::translate("TSoundOutput", "Нет устройства вывода звука: "
                                                                  "прослушивание недоступно")
                          .toStdString();
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format)) {
            problem = QCoreApplication::translate("TSoundOutput",
                                                  "Устройство вывода звука %1 не играет звук "
                                                  "CD (44100 Гц, 16 бит, стерео)")
                          .arg(device.description())
                          .toStdString();
            return false;
        }
        sink_ = std::make_unique<QAudioSink>(device, format);
        io_ = sink_->start();
        if (io_ == nullptr || sink_->error() != QAudio::NoError) {
            problem = QCoreApplication::translate("TSoundOutput",
                                                  "Устройство вывода звука %1 не открывается")
                          .arg(device.description())
                          .toStdString();
            Close();
            return false;
        }
        return true;
    }
    int64_t Free() override { return sink_ ? sink_->bytesFree() / 4 * 4 : 0; }
    void Write(const uint8_t* data, int64_t bytes) override {
        if (io_ != nullptr)
            io_->write(reinterpret_cast<const char*>(data), bytes);
    }
    bool Drained() override {
        // In push mode the sink goes idle once it has played everything it was given.
        return !sink_ || sink_->state() == QAudio::IdleState ||
               sink_->state() == QAudio::StoppedState;
    }
    void Close() override {
        if (sink_)
            sink_->stop();
        io_ = nullptr;
        sink_.reset();
    }

  private:
    std::unique_ptr<QAudioSink> sink_;
    QIODevice* io_ = nullptr;
};

TSoundOutputFactory& Factory() {
    static TSoundOutputFactory factory;
    return factory;
}

} // namespace

TSoundOutputFactory SetSoundOutputFactory(TSoundOutputFactory factory) {
    return std::exchange(Factory(), std::move(factory));
}

std::unique_ptr<TSoundOutput> MakeSoundOutput() {
    if (Factory())
        return Factory()();
    return std::make_unique<TQtSoundOutput>();
}

bool TNullSoundOutput::Open(std::string&) {
    ++record_->opens;
    record_->bytes = 0;
    record_->firstBytes.clear();
    record_->open = true;
    return true;
}

void TNullSoundOutput::Write(const uint8_t* data, int64_t bytes) {
    if (record_->bytes == 0 && bytes > 0)
        record_->firstWrite = std::chrono::steady_clock::now();
    if (record_->firstBytes.size() < 16)
        record_->firstBytes.append(
            reinterpret_cast<const char*>(data),
            static_cast<size_t>(
                std::min<int64_t>(bytes, 16 - static_cast<int64_t>(record_->firstBytes.size()))));
    record_->bytes += bytes;
}

void TNullSoundOutput::Close() {
    if (record_->open)
        ++record_->closes;
    record_->open = false;
}
