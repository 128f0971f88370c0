#pragma once

#include "ostrum/io/DataIO.h"

#include <cstdio>

/// A DataIO over a C stdio stream that it owns: Shutdown, SetFile and the destructor close it. Reading at the end of
/// the file gives -1, as every failure does. A file cannot be waited on, so both select sockets are null. One thread
/// at a time.
namespace ostrum
{

class FileDataIO : public SeekableDataIO
{
public:
    /// Takes `file` over; null for none.
    explicit FileDataIO(std::FILE* file = nullptr) : mFile(file) {}
    ~FileDataIO() override { Shutdown(); }

    /// Closes the current file, if any, and takes `file` over.
    void SetFile(std::FILE* file);
    std::FILE* GetFile() const { return mFile; }

    int32_t Read(void* buffer, uint32_t size) override;
    int32_t Write(const void* bytes, uint32_t size) override;
    void FlushOutput() override;
    void Shutdown() override;

    const ConstSocketRef& GetReadSelectSocket() const override { return mSelectSocket; }
    const ConstSocketRef& GetWriteSelectSocket() const override { return mSelectSocket; }

    [[nodiscard]] status_t Seek(int64_t offset, int32_t whence) override;
    using SeekableDataIO::Seek;
    int64_t GetPosition() const override;

private:
    std::FILE* mFile;
    ConstSocketRef mSelectSocket;
};

} // namespace ostrum
