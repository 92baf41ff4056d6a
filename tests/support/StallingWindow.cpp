// vozodaz-stalling-window: a plain window whose GUI thread stalls when told, for the tests of the
// outside meters. It shows one QWidget and reads lines on its standard input: "stall <ms>" blocks
// the GUI thread for that long, then it idles again; the end of the input closes the window.

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("stalling window"));
    window.resize(320, 200);
    window.show();

    std::string line;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QApplication::quit();
            return;
        }
        line.append(buffer, static_cast<size_t>(got));
        for (auto end = line.find('\n'); end != std::string::npos; end = line.find('\n')) {
            const std::string command = line.substr(0, end);
            line.erase(0, end + 1);
            if (command.rfind("stall ", 0) == 0)
                std::this_thread::sleep_for(
                    std::chrono::milliseconds(std::stoi(command.substr(6))));
        }
    });
    return QApplication::exec();
}
