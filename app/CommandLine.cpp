#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {
// A command line that cannot be used: says why on stderr and ends the process.
[[noreturn]] void Refuse(const QString& message) {
    std::fprintf(stderr, "vozodaz: %s\n", message.toLocal8Bit().constData());
    std::exit(1);
}
} // namespace

QStringList ParseWindowCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Делает интро аудио-CD: отрезок каждой дорожки, склеенные по порядку "
                       "дорожек и сжатые в один файл MP3."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("images"),
        QCoreApplication::translate("CommandLine",
                                    "Образы дисков (.cue, .toc, .nrg), которые добавляются к "
                                    "списку приводов."),
        QStringLiteral("[images...]"));
    parser.process(arguments);

    QStringList images;
    for (const QString& argument : parser.positionalArguments()) {
        const QFileInfo file(argument);
        const QString suffix = file.suffix().toLower();
        if (suffix != QStringLiteral("cue") && suffix != QStringLiteral("toc") &&
            suffix != QStringLiteral("nrg"))
            Refuse(
                QCoreApplication::translate("CommandLine", "%1: не образ диска (.cue, .toc, .nrg)")
                    .arg(argument));
        // The drive list is ':'-separated.
        if (file.absoluteFilePath().contains(QLatin1Char(':')))
            Refuse(QCoreApplication::translate("CommandLine",
                                               "%1: путь к образу не может содержать ':'")
                       .arg(argument));
        images.append(file.absoluteFilePath());
    }
    return images;
}

bool AsksForTextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "--help-all" ||
            argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

void AddDiscImages(const QStringList& images) {
    if (images.isEmpty())
        return;
    QString list = QString::fromLocal8Bit(qgetenv("VOZODAZ_DISC_IMAGES"));
    for (const QString& image : images) {
        if (!list.isEmpty())
            list += QLatin1Char(':');
        list += image;
    }
    qputenv("VOZODAZ_DISC_IMAGES", list.toLocal8Bit());
}
