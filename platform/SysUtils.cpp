#include "platform/SysUtils.h"

#include "platform/Translate.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool TryStrToInt(const std::string& text, int32_t& value) {
    size_t i = 0;
    const size_t n = text.size();
    // Leading blanks are skipped, as the platform's own conversion does; trailing ones are not.
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= n)
        return false;
    uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > 0xFFFFFFFFull)
            return false;
    }
    int64_t result;
    if (base == 16) {
        // Hexadecimal digits give a 32-bit pattern: $FFFFFFFF is -1.
        result = static_cast<int32_t>(static_cast<uint32_t>(magnitude));
        if (negative)
            result = -result;
    } else {
        result = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    }
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

int32_t StrToIntDef(const std::string& text, int32_t Default) {
    int32_t value;
    return TryStrToInt(text, value) ? value : Default;
}

std::string IntToStr(int64_t value) {
    return std::to_string(value);
}

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const size_t pos = fileName.find_last_of(std::string(".") + PathDelim);
    if (pos == std::string::npos || fileName[pos] != '.')
        return fileName + extension;
    return fileName.substr(0, pos) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

std::string ExtractFilePath(const std::string& fileName) {
    const size_t pos = fileName.rfind(PathDelim);
    return pos == std::string::npos ? std::string() : fileName.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& fileName) {
    const size_t pos = fileName.rfind(PathDelim);
    return pos == std::string::npos ? fileName : fileName.substr(pos + 1);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty())
        throw EInOutError("Unable to create directory");
    std::string dir = path;
    while (dir.size() > 1 && dir.back() == PathDelim)
        dir.pop_back();
    if (DirectoryExists(dir))
        return true;
    const size_t pos = dir.rfind(PathDelim);
    if (pos != std::string::npos && pos > 0 && !ForceDirectories(dir.substr(0, pos)))
        return false;
    if (::mkdir(dir.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && DirectoryExists(dir);
}

bool DeleteFile(const std::string& fileName) {
    // Only files (and links to them) are deleted: never a device node such as /dev/full, a pipe
    // or a socket that a path may name, whoever runs the program.
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return false;
    return ::unlink(fileName.c_str()) == 0;
}

std::string ParamStr0() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ApplicationFolder() {
    return ExtractFilePath(ParamStr0());
}

namespace {

// The system's reasons a job, a drive or a settings file meets, in the user's language: the
// C library words them in English whatever the locale a window runs in. The English catalogue
// gives back the C library's own words.
struct TSystemReason {
    int code;
    const char* text;
};
constexpr TSystemReason SystemReasons[] = {
    {EPERM, TR_NOOP("SysUtils", "Операция не позволена")},
    {ENOENT, TR_NOOP("SysUtils", "Нет такого файла или каталога")},
    {EINTR, TR_NOOP("SysUtils", "Прерван системный вызов")},
    {EIO, TR_NOOP("SysUtils", "Ошибка ввода-вывода")},
    {ENXIO, TR_NOOP("SysUtils", "Нет такого устройства или адреса")},
    {EAGAIN, TR_NOOP("SysUtils", "Ресурс временно недоступен")},
    {ENOMEM, TR_NOOP("SysUtils", "Не удаётся выделить память")},
    {EACCES, TR_NOOP("SysUtils", "Отказано в доступе")},
    {EBUSY, TR_NOOP("SysUtils", "Устройство или ресурс занято")},
    {EEXIST, TR_NOOP("SysUtils", "Файл уже существует")},
    {EXDEV, TR_NOOP("SysUtils", "Недопустимая ссылка между устройствами")},
    {ENODEV, TR_NOOP("SysUtils", "Нет такого устройства")},
    {ENOTDIR, TR_NOOP("SysUtils", "Это не каталог")},
    {EISDIR, TR_NOOP("SysUtils", "Это каталог")},
    {EINVAL, TR_NOOP("SysUtils", "Недопустимый аргумент")},
    {ENFILE, TR_NOOP("SysUtils", "Слишком много открытых файлов в системе")},
    {EMFILE, TR_NOOP("SysUtils", "Слишком много открытых файлов")},
    {ENOTTY, TR_NOOP("SysUtils", "Неподходящая команда управления для устройства")},
    {ETXTBSY, TR_NOOP("SysUtils", "Текстовый файл занят")},
    {EFBIG, TR_NOOP("SysUtils", "Файл слишком большой")},
    {ENOSPC, TR_NOOP("SysUtils", "На устройстве не осталось свободного места")},
    {EROFS, TR_NOOP("SysUtils", "Файловая система доступна только для чтения")},
    {ENAMETOOLONG, TR_NOOP("SysUtils", "Слишком длинное имя файла")},
    {ENOTEMPTY, TR_NOOP("SysUtils", "Каталог не пуст")},
    {ELOOP, TR_NOOP("SysUtils", "Слишком много уровней символических ссылок")},
    {ENOTSUP, TR_NOOP("SysUtils", "Операция не поддерживается")},
    {ETIMEDOUT, TR_NOOP("SysUtils", "Время ожидания соединения истекло")},
    {ECONNREFUSED, TR_NOOP("SysUtils", "В соединении отказано")},
    {ESTALE, TR_NOOP("SysUtils", "Устаревший дескриптор файла")},
    {EDQUOT, TR_NOOP("SysUtils", "Превышена дисковая квота")},
    {ENOMEDIUM, TR_NOOP("SysUtils", "Носитель не найден")},
};

} // namespace

std::string SysErrorMessage(int code) {
    for (const TSystemReason& reason : SystemReasons)
        if (reason.code == code)
            return Translate("SysUtils", reason.text);
    return std::strerror(code);
}

std::vector<int> TranslatedSystemErrors() {
    std::vector<int> codes;
    for (const TSystemReason& reason : SystemReasons)
        codes.push_back(reason.code);
    return codes;
}
