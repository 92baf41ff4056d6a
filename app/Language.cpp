#include "app/Language.h"

#include "platform/Translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>
#include <vector>

namespace {

std::vector<std::unique_ptr<QTranslator>>& Installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

void Install(std::unique_ptr<QTranslator> translator) {
    QCoreApplication::installTranslator(translator.get());
    Installed().push_back(std::move(translator));
}

// The program's catalogue: the installed file (<prefix>/share/vozodaz/translations) when there
// is one, else the copy built into the program.
std::unique_ptr<QTranslator> ProgramCatalogue(const QString& language) {
    auto translator = std::make_unique<QTranslator>();
    const QString name = QStringLiteral("vozodaz_") + language;
    const QString installed =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vozodaz/translations");
    if (translator->load(name, installed) ||
        translator->load(name, QStringLiteral(":/translations")))
        return translator;
    return nullptr;
}

} // namespace

std::string WindowLanguage(const std::string& messageLanguage) {
    return messageLanguage.empty() || messageLanguage == "ru" ? "ru" : "en";
}

void SetWindowLanguage(const std::string& language) {
    for (auto& translator : Installed())
        QCoreApplication::removeTranslator(translator.get());
    Installed().clear();

    const QString name = QString::fromStdString(language);
    if (language != "ru") {
        if (auto catalogue = ProgramCatalogue(name))
            Install(std::move(catalogue));
    }
    // Qt's own texts (Yes, No, Cancel...) in the window's language.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + name,
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        Install(std::move(qt));

    SetTranslator([](const char* context, const char* text) {
        return QCoreApplication::translate(context, text).toStdString();
    });
}
