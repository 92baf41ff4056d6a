#include "platform/Classes.h"

#include "platform/Translate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

EReadError::EReadError() : EStreamError(Translate("Classes", "Ошибка чтения из потока")) {}

EWriteError::EWriteError() : EStreamError(Translate("Classes", "Ошибка записи в поток")) {}

EWriteError::EWriteError(const std::string& fileName, int code)
    : EStreamError(
          FormatText(Translate("Classes", "Не удалось записать %1: %2"),
                     {fileName, code != 0 ? SysErrorMessage(code)
                                          : Translate("Classes", "Ошибка записи в поток")})) {}

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : fileName_(fileName) {
    int flags = O_CLOEXEC;
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        switch (mode & 0x0003) {
        case fmOpenWrite:
            flags |= O_WRONLY;
            break;
        case fmOpenReadWrite:
            flags |= O_RDWR;
            break;
        default:
            flags |= O_RDONLY;
            break;
        }
    }
    fd_ = ::open(fileName.c_str(), flags, 0666);
    if (fd_ < 0) {
        const std::string reason = SysErrorMessage(errno);
        if (flags & O_CREAT)
            throw EFCreateError(FormatText(
                Translate("Classes", "Не удалось создать файл \"%1\". %2"), {fileName, reason}));
        throw EFOpenError(FormatText(Translate("Classes", "Не удалось открыть файл \"%1\". %2"),
                                     {fileName, reason}));
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw EFOpenError(FormatText(Translate("Classes", "Не удалось открыть файл \"%1\". %2"),
                                     {fileName, SysErrorMessage(EISDIR)}));
    }
}

TFileStream::~TFileStream() {
    if (fd_ >= 0)
        ::close(fd_);
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    auto* p = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0)
        return 0;
    const auto* p = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, p + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<int32_t>(n);
    }
    return done;
}

void TFileStream::ReadBuffer(void* buffer, int32_t count) {
    if (count > 0 && Read(buffer, count) != count)
        throw EReadError();
}

void TFileStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count > 0 && Write(buffer, count) != count)
        throw EWriteError(fileName_, errno);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    return ::lseek(fd_, offset, whence);
}

int64_t TFileStream::Position() const {
    return ::lseek(fd_, 0, SEEK_CUR);
}

void TFileStream::SetPosition(int64_t position) {
    ::lseek(fd_, position, SEEK_SET);
}

int64_t TFileStream::Size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError("List index out of bounds (" + IntToStr(index) + ")");
}

const std::string& TStringList::operator[](int index) const {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

std::string& TStringList::operator[](int index) {
    CheckIndex(index);
    return items_[static_cast<size_t>(index)];
}

int TStringList::Add(const std::string& text) {
    items_.push_back(text);
    return Count() - 1;
}

void TStringList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

int TStringList::IndexOf(const std::string& text) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)] == text)
            return i;
    return -1;
}
