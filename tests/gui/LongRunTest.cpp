// Long runs of the window: a broken disc image selected for hundreds of polls of the disc
// monitor, and a hundred jobs in one window process, keep the open descriptors and the heap flat.
#include "GuiTestSupport.h"

#include "app/zorudozuzev.h"
#include "job/ProcessForm.h"
#include "platform/Application.h"
#include "platform/LabeledEdit.h"
#include "tools/TestDiscSignal.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own count of the bytes in use (its allocator takes malloc's place).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace fs = std::filesystem;

namespace {

int OpenDescriptors() {
    return static_cast<int>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}

// Bytes of the heap in use.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace

using LongRunTest = GuiTest;

TEST_F(LongRunTest, BrokenImageSelectedForHundredsOfPollsStaysFlat) {
    // libcdio opens this TOC, but its table of contents is not one the layer can read.
    std::ofstream(Path("disc.cdr"), std::ios::binary) << std::string(10 * 2352, '\0');
    std::ofstream(Path("disc.toc")) << "CD_DA\nTRACK AUDIO\nFILE \"disc.cdr\" 0 00:00:-1\n"
                                       "FILE \"disc.cdr\" 00:00:00 00:02:00\n\n"
                                       "FILE \"disc.cdr\" 00:02:00 00:02:00\nTRACK AUDIO\n"
                                       "TRACK AUDIO\nFILE \"disc.cdr\" 00:04:00 00:02:00\n";
    ::setenv("VOZODAZ_DISC_IMAGES", Path("disc.toc").c_str(), 1);
    Start();
    ::unsetenv("VOZODAZ_DISC_IMAGES");
    ASSERT_EQ(Main->Drive->count(), 3);
    Main->Drive->setCurrentIndex(2);
    int polls = 0;
    QObject::connect(Main->Timer1, &QTimer::timeout, [&polls] { ++polls; });
    Main->Timer1->setInterval(1);
    auto pollUntil = [&polls](int count) {
        while (polls < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    };

    pollUntil(50);
    const int descriptors = OpenDescriptors();
    const size_t heap = HeapInUse();
    pollUntil(400);
    EXPECT_EQ(Main->Status->text().toStdString(), "Привод недоступен");
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const auto growth = static_cast<long>(HeapInUse()) - static_cast<long>(heap);
    RecordProperty("heap_growth_bytes_over_350_polls", static_cast<int>(growth));
    EXPECT_LT(growth, 64 * 1024);
}

TEST_F(LongRunTest, HundredJobsInOneWindowStayFlat) {
    auto drive = std::make_shared<CdTestDrive>();
    for (int k = 1; k <= 2; ++k) {
        CdTestTrack track;
        track.pcm.resize(44100 * 4);
        TestDiscSignal::Fill(k, 0, track.pcm.data(), track.pcm.size());
        drive->tracks.push_back(std::move(track));
    }
    drives = {drive};
    Start();
    Main->WorkFolder->setText(QString::fromStdString(folder_));
    Main->SecLen->setText(QStringLiteral("1"));

    int descriptors = 0;
    size_t heap = 0;
    for (int job = 1; job <= 100; ++job) {
        QTest::mouseClick(Main->StartButton, Qt::LeftButton);
        ASSERT_TRUE(dialogs.requests.empty()) << "job " << job << ": " << dialogs.Texts().front();
        ASSERT_TRUE(fs::exists(Path("cd-intro.mp3")));
        if (job == 10) {
            descriptors = OpenDescriptors();
            heap = HeapInUse();
        }
    }
    EXPECT_EQ(OpenDescriptors(), descriptors);
    const auto growth = static_cast<long>(HeapInUse()) - static_cast<long>(heap);
    RecordProperty("heap_growth_bytes_over_90_jobs", static_cast<int>(growth));
    EXPECT_LT(growth, 256 * 1024);
}
