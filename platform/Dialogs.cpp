#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Forms.h"
#include "platform/SysUtils.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

TDialogHook& CurrentHook() {
    static TDialogHook hook;
    return hook;
}

int ShowRealMessageBox(const TDialogRequest& request) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (request.flags & 0xF0) {
    case MB_ICONERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONWARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONINFORMATION:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    const bool yesNo = (request.flags & 0x0F) == MB_YESNO;
    QMessageBox box(icon, ToQString(request.caption), ToQString(ScreenText(request.text)),
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setFont(TForm::FormFont());
    if (yesNo) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    const int answer = box.exec();
    if (!yesNo)
        return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

bool ShowRealFolderBrowser(TDialogRequest& request) {
    QFileDialog dialog(nullptr, ToQString(request.caption));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (DirectoryExists(request.directory)) {
        std::string folder = request.directory;
        while (folder.size() > 1 && folder.back() == PathDelim)
            folder.pop_back();
        const std::string parent = ExtractFilePath(folder);
        dialog.setDirectory(ToQString(parent.empty() ? folder : parent));
        dialog.selectFile(ToQString(folder));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    request.directory = FromQString(chosen.front());
    return true;
}

bool ShowRealFileChooser(TDialogRequest& request) {
    const QString chosen =
        QFileDialog::getOpenFileName(nullptr, ToQString(request.caption),
                                     ToQString(request.directory), ToQString(request.filter));
    if (chosen.isEmpty())
        return false;
    request.directory = FromQString(chosen);
    return true;
}

int Ask(TDialogRequest& request) {
    if (const TDialogHook& hook = CurrentHook())
        return hook(request);
    switch (request.kind) {
    case TDialogRequest::TKind::SelectDirectory:
        return ShowRealFolderBrowser(request) ? IDOK : 0;
    case TDialogRequest::TKind::SelectFile:
        return ShowRealFileChooser(request) ? IDOK : 0;
    case TDialogRequest::TKind::Message:
    case TDialogRequest::TKind::MessageBox:
        break;
    }
    return ShowRealMessageBox(request);
}

} // namespace

TDialogHook SetDialogHook(TDialogHook hook) {
    return std::exchange(CurrentHook(), std::move(hook));
}

void ShowMessage(const std::string& text) {
    TDialogRequest request;
    request.kind = TDialogRequest::TKind::Message;
    request.caption = Application->Title();
    request.text = text;
    request.flags = MB_OK;
    Ask(request);
}

int MessageBox(const std::string& text, const std::string& caption, int flags) {
    TDialogRequest request;
    request.kind = TDialogRequest::TKind::MessageBox;
    request.caption = caption;
    request.text = text;
    request.flags = flags;
    return Ask(request);
}

bool SelectDirectory(const std::string& caption, std::string& directory) {
    TDialogRequest request;
    request.kind = TDialogRequest::TKind::SelectDirectory;
    request.caption = caption;
    request.directory = directory;
    if (Ask(request) == 0)
        return false;
    directory = request.directory;
    return true;
}

bool SelectFile(const std::string& caption, const std::string& filter, std::string& file) {
    TDialogRequest request;
    request.kind = TDialogRequest::TKind::SelectFile;
    request.caption = caption;
    request.directory = file;
    request.filter = filter;
    if (Ask(request) == 0)
        return false;
    file = request.directory;
    return true;
}

std::string ScreenText(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            result += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\n') {
            // "\r\n" is one break; the '\n' follows on the next pass.
        } else {
            result += '\n';
        }
    }
    return result;
}
