#pragma once
// The modal dialogs of the program: the simple message window, the message box with a title, an
// icon and Yes/No or OK buttons, and the folder browser. Each request goes through one replaceable
// hook, so tests can answer dialogs without a screen; with no hook installed the real Qt dialogs
// appear. A '\r' in a message text is a line break on screen.

#include <functional>
#include <string>

// Message box flags (buttons | icon) and answers.
inline constexpr int MB_OK = 0x00;
inline constexpr int MB_YESNO = 0x04;
inline constexpr int MB_ICONERROR = 0x10;
inline constexpr int MB_ICONQUESTION = 0x20;
inline constexpr int MB_ICONWARNING = 0x30;
inline constexpr int MB_ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// One dialog as a hook sees it.
struct TDialogRequest {
    enum class TKind { Message, MessageBox, SelectDirectory, SelectFile };
    TKind kind = TKind::Message;
    // Window title: the application's title for Message; the caller's caption otherwise.
    std::string caption;
    // The message text as the caller gave it ('\r' included); empty for SelectDirectory.
    std::string text;
    // MessageBox only: buttons and icon.
    int flags = MB_OK;
    // SelectDirectory only: the starting folder; a hook that confirms puts the chosen folder here.
    // SelectFile: the same for a file.
    std::string directory;
    // SelectFile only: the kinds of file offered, as "Name (*.a *.b)".
    std::string filter;
};

// Answers a request: IDOK / IDYES / IDNO for messages, non-zero for a confirmed folder.
using TDialogHook = std::function<int(TDialogRequest& request)>;

// Installs a hook (an empty one brings back the real dialogs) and returns the previous one.
TDialogHook SetDialogHook(TDialogHook hook);

// The simple message window: text, OK, no icon, the application's title, centred on the screen.
void ShowMessage(const std::string& text);
// A message box with title, buttons and icon from flags; returns the button chosen (IDOK, IDYES or
// IDNO; closing a Yes/No box another way counts as IDNO).
int MessageBox(const std::string& text, const std::string& caption, int flags);
// The folder browser: file-system folders only, with caption as its title. It starts with
// directory selected when that folder exists, else with nothing selected. On confirmation it puts
// the chosen folder's full path into directory and returns true; on cancel it leaves directory as
// it was and returns false.
bool SelectDirectory(const std::string& caption, std::string& directory);

// The file chooser for one existing file, starting at file (when given) and offering the files
// of filter. On confirmation it puts the chosen file's full path into file and returns true.
bool SelectFile(const std::string& caption, const std::string& filter, std::string& file);

// The text as shown on screen: every "\r\n" and every lone '\r' becomes a line break.
std::string ScreenText(const std::string& text);
