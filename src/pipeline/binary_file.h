// A file of bytes read and written by the pipeline's file inputs and outputs.
// Every failure raises std::system_error with the system's reason, and a write
// that the system cannot complete is a failure, never a silent short write.
#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>

class BinaryFile {
public:
    enum class Mode {
        Read,   // an existing file, read only
        Create, // a new file, or an existing one truncated; read and write
        Update, // an existing file, read and write, positioned at its start
    };

    BinaryFile(const QString& FileName, Mode OpenMode);
    ~BinaryFile();
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Returns fewer than Count bytes only at the end of the file.
    size_t Read(void* Buffer, size_t Count);
    void Write(const void* Buffer, size_t Count);
    void Seek(int64_t Position);
    int64_t Position();
    int64_t Size();
    // Writes a 32-bit little-endian value at Offset and leaves the position at the end.
    void PatchLE32(int64_t Offset, uint32_t Value);
    // Writes out what is buffered and closes, so that a late write error is reported;
    // the destructor closes a file that is still open without reporting.
    void Close();

private:
    void SeekToEnd();
    [[noreturn]] void Fail(const char* What, int Error) const;

    QString Name;
    std::FILE* Handle = nullptr;
    // Where the next read or write goes: kept here, since asking the C library costs a
    // system call, and an encoder asks after every frame.
    int64_t Here = 0;
    // Large blocks: the encoders write and the readers ask for a few kilobytes at a time. The
    // C library takes a buffer's size only with the buffer.
    static constexpr size_t kBufferBytes = 64 * 1024;
    std::unique_ptr<char[]> Buffer;
};
