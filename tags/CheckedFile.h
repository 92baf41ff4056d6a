#pragma once
// The finished intro as TagLib reads and rewrites it, with every write checked. TagLib's own file
// stream lets a short write (a full disk, a file size limit) pass unnoticed and then reports the
// file saved; this one keeps the first failure of a write, a truncation or a read, tries no write
// after it, and keeps the length the file must have after what was written, so that Finish can
// hold the file on the disk to it.

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>

class TCheckedFile : public TagLib::IOStream {
  public:
    // Opens path for reading and writing; an EInOutError naming it says why it cannot be.
    explicit TCheckedFile(const std::string& path);
    ~TCheckedFile() override;
    TCheckedFile(const TCheckedFile&) = delete;
    TCheckedFile& operator=(const TCheckedFile&) = delete;

    // After TagLib's save: an EInOutError naming the file when a write failed ("Не удалось
    // записать <path>: <the system's reason>") or the file on the disk is not as long as what was
    // written made it. Returns that length.
    uint64_t Finish();

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start = 0,
                unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override { return false; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position p = Beginning) override;
    long tell() const override { return static_cast<long>(position_); }
    long length() override { return static_cast<long>(length_); }
    void truncate(long length) override;

  private:
    // count bytes at offset, all of them or none counted: false (and the error kept) when the
    // file takes fewer.
    bool WriteAt(int64_t offset, const char* data, size_t count);
    // Up to count bytes at offset; how many came.
    size_t ReadAt(int64_t offset, char* data, size_t count);
    // Moves the bytes from `from` to the end of the file to `to`, the length changing with them.
    void Move(int64_t from, int64_t to);

    std::string path_;
    int fd_ = -1;
    int64_t position_ = 0;
    int64_t length_ = 0; // the file's length after every write so far
    int error_ = 0;      // errno of the first failure; 0 while none
};
