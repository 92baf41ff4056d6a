#include "app/CommandLine.h"
#include "app/Language.h"
#include "app/MainRoutine.h"
#include "platform/TempFiles.h"
#include "platform/Translate.h"

#include <QApplication>
#include <QIcon>

#include <memory>

namespace {
// The program's icon in every size built into it.
QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/vozodaz.png").arg(size));
    return icon;
}
} // namespace

int main(int argc, char** argv) {
    TakeFileSizeLimitAsWriteError();
    // What is answered on the terminal (--help, --version, a command line that cannot be used)
    // needs no display.
    const std::unique_ptr<QCoreApplication> application =
        AsksForTextOnly(argc, argv) ? std::make_unique<QCoreApplication>(argc, argv)
                                    : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vozodaz"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VOZODAZ_VERSION));
    SetWindowLanguage(WindowLanguage(MessageLanguage()));
    AddDiscImages(ParseWindowCommandLine(QCoreApplication::arguments()));
    QApplication::setWindowIcon(ProgramIcon());
    return VozodazMain();
}
