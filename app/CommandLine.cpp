#include "app/CommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

// A command line that cannot be used ends the process with this status, as the command line's.
constexpr int ExitUsage = 2;

// Qt's own options of a window program, read by QApplication before the program sees its
// arguments; those of the first list take a value.
const QStringList QtValueOptions = {
    QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
    QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
    QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
    QStringLiteral("session"),       QStringLiteral("display"),
    QStringLiteral("geometry"),      QStringLiteral("style"),
    QStringLiteral("stylesheet"),
};
const QStringList QtFlagOptions = {QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};

// A command line that cannot be used: says why on stderr, and where help is, and ends the process.
[[noreturn]] void Refuse(const QString& message) {
    std::fprintf(stderr, "vozodaz: %s\n%s\n", message.toLocal8Bit().constData(),
                 QCoreApplication::translate("CommandLine", "Справка: vozodaz --help")
                     .toLocal8Bit()
                     .constData());
    std::exit(ExitUsage);
}

// Why an argument is no disc image the drive list can take; empty when it is one.
QString ImageProblem(const QString& argument) {
    const QFileInfo file(argument);
    const QString suffix = file.suffix().toLower();
    if (suffix != QStringLiteral("cue") && suffix != QStringLiteral("toc") &&
        suffix != QStringLiteral("nrg"))
        return QCoreApplication::translate("CommandLine", "%1: не образ диска (.cue, .toc, .nrg)")
            .arg(argument);
    // The drive list is ':'-separated.
    if (file.absoluteFilePath().contains(QLatin1Char(':')))
        return QCoreApplication::translate("CommandLine",
                                           "%1: путь к образу не может содержать ':'")
            .arg(argument);
    return {};
}

bool IsOption(const QString& argument) {
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

// The arguments without Qt's own options of a window program and their values: QApplication has
// read them already, and a program answering on the terminal has no use for them.
QStringList WithoutQtOptions(const QStringList& arguments) {
    QStringList kept;
    bool optionsEnd = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (i > 0 && !optionsEnd && argument == QStringLiteral("--")) {
            optionsEnd = true;
            kept.append(argument);
            continue;
        } else if (i > 0 && !optionsEnd && IsOption(argument)) {
            // Qt takes "--style" as "-style" too, and a value after '=' or as the next argument.
            const QString option = argument.mid(argument.startsWith(QStringLiteral("--")) ? 2 : 1);
            const QString name = option.section(QLatin1Char('='), 0, 0);
            if (QtValueOptions.contains(name)) {
                if (!option.contains(QLatin1Char('=')))
                    ++i;
                continue;
            }
            if (QtFlagOptions.contains(name))
                continue;
        }
        kept.append(argument);
    }
    return kept;
}

} // namespace

QStringList ParseWindowCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Делает интро аудио-CD: отрезок каждой дорожки, склеенные по порядку "
                       "дорожек и сжатые в один файл MP3."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("images"),
        QCoreApplication::translate("CommandLine",
                                    "Образы дисков (.cue, .toc, .nrg), которые добавляются к "
                                    "списку приводов."),
        QStringLiteral("[images...]"));
    if (!parser.parse(WithoutQtOptions(arguments)))
        Refuse(parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();

    QStringList images;
    for (const QString& argument : parser.positionalArguments()) {
        if (const QString problem = ImageProblem(argument); !problem.isEmpty())
            Refuse(problem);
        images.append(QFileInfo(argument).absoluteFilePath());
    }
    return images;
}

bool AsksForTextOnly(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    arguments = WithoutQtOptions(arguments);
    bool optionsEnd = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnd && argument == QStringLiteral("--"))
            optionsEnd = true;
        else if (!optionsEnd && IsOption(argument))
            return true; // ours (--help, --version) or unknown
        else if (!ImageProblem(argument).isEmpty())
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
