#pragma once
// Strings, numbers, paths and files: the small system helpers every layer uses.
// Texts are UTF-8; the path delimiter is '/'.

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

// Base of every error the user is meant to see: a message and nothing else.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// A file-system operation failed ("Unable to create directory", ...).
class EInOutError : public Exception {
  public:
    using Exception::Exception;
};

inline constexpr char PathDelim = '/';

// Text to signed 32-bit integer: leading blanks, an optional sign, then decimal digits, or '$' /
// "0x" followed by hexadecimal digits (up to 32 bits, taken as their two's-complement pattern).
// Anything else - empty, only blanks, words, trailing characters, a value out of range - gives
// Default.
int32_t StrToIntDef(const std::string& text, int32_t Default);
// Same rules; false when the text is not an integer.
bool TryStrToInt(const std::string& text, int32_t& value);
std::string IntToStr(int64_t value);
// The text with its ASCII letters in lower case (file extensions, names compared without case).
std::string LowerCase(std::string text);

// Replaces the extension: the part from the last '.' that stands after the last delimiter.
// A name without one gets the extension appended.
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
// Appends the path delimiter unless the text already ends in one.
std::string IncludeTrailingPathDelimiter(const std::string& path);
// Folder part of a path, with its trailing delimiter ("" when there is none).
std::string ExtractFilePath(const std::string& fileName);
// Name part of a path, after the last delimiter.
std::string ExtractFileName(const std::string& fileName);

// True when the path names an existing directory; a file of that name does not count.
bool DirectoryExists(const std::string& path);
// True when the path names an existing regular file.
bool FileExists(const std::string& path);
// Creates the directory and every missing parent. False when that fails; an empty path is an
// EInOutError ("Unable to create directory").
bool ForceDirectories(const std::string& path);
// Deletes a file; false when it could not be deleted. Directories, devices, pipes and sockets
// are never deleted.
bool DeleteFile(const std::string& fileName);
// Full path of the running program file, and its folder with a trailing delimiter.
std::string ParamStr0();
std::string ApplicationFolder();
// Text of the system error code (errno), as the platform words it, in the user's language for the
// reasons a job meets (through the translation hook; the English catalogue gives the C library's
// words), else in the C library's.
std::string SysErrorMessage(int code);
// The codes SysErrorMessage words itself, for the test that holds the English catalogue to the C
// library's words.
std::vector<int> TranslatedSystemErrors();
