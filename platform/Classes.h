#pragma once
// File streams, string lists and the stream errors.

#include "platform/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

class EStreamError : public Exception {
  public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EReadError : public EStreamError {
  public:
    EReadError();
};
class EWriteError : public EStreamError {
  public:
    EWriteError();
    // "Cannot write <file>: <the system's reason>", so a full disk names the file it filled.
    EWriteError(const std::string& fileName, int code);
};
class EStringListError : public Exception {
  public:
    using Exception::Exception;
};

// Open modes of TFileStream. fmCreate makes the file anew (an existing one is emptied) and opens
// it for reading and writing; the share flags are accepted for the callers' sake and have no
// effect here.
enum : uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// An open file, unbuffered: every Read and Write goes straight to the system.
class TFileStream {
  public:
    // Throws EFCreateError (fmCreate) or EFOpenError when the file cannot be opened.
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Reads up to count bytes; returns how many were read (0 at the end or on an error).
    int32_t Read(void* buffer, int32_t count);
    // Writes up to count bytes; returns how many reached the file (fewer on an error).
    int32_t Write(const void* buffer, int32_t count);
    // Read / write every byte or throw EReadError / EWriteError.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);

    int64_t Seek(int64_t offset, TSeekOrigin origin);
    int64_t Position() const;
    void SetPosition(int64_t position);
    int64_t Size() const;
    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

  private:
    std::string fileName_;
    int fd_ = -1;
};

// An ordered list of texts. Indexing outside 0..Count()-1 is an EStringListError.
class TStringList {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int index) const;
    std::string& operator[](int index);
    const std::string& Strings(int index) const { return (*this)[index]; }
    int Add(const std::string& text);
    void Delete(int index);
    void Clear() { items_.clear(); }
    int IndexOf(const std::string& text) const;
    void Assign(const TStringList& source) { items_ = source.items_; }
    const std::vector<std::string>& Items() const { return items_; }

  private:
    void CheckIndex(int index) const;
    std::vector<std::string> items_;
};
