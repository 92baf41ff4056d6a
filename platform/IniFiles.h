#pragma once
// Settings files in the classic INI form ("[section]" lines, "key=value" lines), read and written
// the way the system's private-profile functions do it: every read opens the file afresh, every
// write goes straight to the file. Texts are UTF-8. A write keeps every other line as it was, its
// line end ("\r\n" or "\n") included; lines it adds end as the file's first line does. A file
// that is there but cannot be read is never written over.

#include "platform/SysUtils.h"

#include <cstdint>
#include <string>

// A write to a settings file failed: "Unable to write to <path>".
class EIniFileException : public Exception {
  public:
    using Exception::Exception;
};

class TIniFile {
  public:
    // Longest value a read returns, in bytes; a longer value is cut there (never inside a
    // character).
    static constexpr size_t MaxValueLength = 2047;

    explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& FileName() const { return fileName_; }

    // The value of Ident in Section, or Default when the file, the section or the key is missing.
    // Section and key names match without regard to case (ASCII letters). Blanks around the value
    // and one pair of enclosing quotation marks (" or ') are dropped. A key present with an empty
    // value reads as empty.
    std::string ReadString(const std::string& Section, const std::string& Ident,
                           const std::string& Default) const;
    // ReadString converted with StrToIntDef ("0x.." taken as hexadecimal); Default when the key is
    // missing or its value is not a 32-bit integer.
    int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                        int32_t Default) const;
    // ReadInteger with default 0 or 1; any non-zero number is true.
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default) const;

    // Sets Ident in Section to Value and rewrites the file at once. The file and the section are
    // created when missing, a new key goes after the last entry of its section, and every other
    // line stays as it was; a key that has the value already leaves the file untouched. Throws
    // EIniFileException when the file cannot be written, or is there but cannot be read.
    void WriteString(const std::string& Section, const std::string& Ident,
                     const std::string& Value);
    // Writes the number in decimal.
    void WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value);
    // Writes "1" or "0".
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    // Why the file is there but cannot be read, in the system's words ("Permission denied", "Is
    // a directory"); empty when it can be read or is not there. Reads of such a file give their
    // defaults and writes to it throw.
    std::string ReadProblem() const;

  private:
    std::string fileName_;
};

// Where a program keeps its settings file called fileName: in programFolder when that folder
// exists and may be written (a portable copy, a build tree) and does not hold an installed
// program (IsInstalledProgramFolder), else in the user's configuration
// folder, $XDG_CONFIG_HOME/<appName>/ ($HOME/.config when the variable is unset, empty or not an
// absolute path). The folder itself is not created here.
// True when programFolder is where programs are installed, so settings never go there even when
// it is writable (as for root): the install prefix's bin/ this program was built for, or any
// folder called bin/ whose install tree has the program's data (<folder>/../share/<appName>/).
bool IsInstalledProgramFolder(const std::string& programFolder, const std::string& appName);
std::string SettingsFilePath(const std::string& fileName, const std::string& programFolder,
                             const std::string& appName);
