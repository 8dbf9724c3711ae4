/*
 * Wraps a C stdio stream in a 64 KiB full buffer the object owns, and tracks the position itself
 * in Here, so Position costs no call. Every failed open, read, write, seek or close throws
 * std::system_error naming the file. Size and PatchLE32 both move the position: Size restores it,
 * while PatchLE32 leaves it at the end.
 */
#include "pipeline/binary_file.h"

#include "common/little_endian.h"

#include <QFile>

#include <cerrno>
#include <system_error>

BinaryFile::BinaryFile(const QString& FileName, Mode OpenMode)
    : Name(FileName), Buffer(std::make_unique_for_overwrite<char[]>(kBufferBytes))
{
    // Indexed by Mode's order (Read, Create, Update), so reordering the enum changes how files
    // open.
    static constexpr const char* Modes[] = {"rb", "w+b", "r+b"};
    Handle = std::fopen(QFile::encodeName(FileName).constData(), Modes[static_cast<int>(OpenMode)]);
    if (!Handle)
        Fail("Cannot open", errno);
    std::setvbuf(Handle, Buffer.get(), _IOFBF, kBufferBytes);
}

BinaryFile::~BinaryFile()
{
    if (Handle)
        std::fclose(Handle);
}

void BinaryFile::Close()
{
    // Handle is cleared before fclose, so the destructor never closes it a second time, even when
    // Fail throws.
    std::FILE* h = Handle;
    Handle = nullptr;
    if (std::fclose(h) != 0)
        Fail("Cannot write", errno);
}

size_t BinaryFile::Read(void* Buffer, size_t Count)
{
    size_t done = std::fread(Buffer, 1, Count, Handle);
    // A short read without the error flag is the end of the file, not a failure.
    if (done < Count && std::ferror(Handle))
        Fail("Cannot read", errno);
    Here += int64_t(done);
    return done;
}

void BinaryFile::Write(const void* Buffer, size_t Count)
{
    if (Count > 0 && std::fwrite(Buffer, 1, Count, Handle) != Count)
        Fail("Cannot write", errno);
    Here += int64_t(Count);
}

void BinaryFile::Seek(int64_t Position)
{
    if (fseeko(Handle, Position, SEEK_SET) != 0)
        Fail("Cannot seek in", errno);
    Here = Position;
}

int64_t BinaryFile::Position()
{
    return Here;
}

void BinaryFile::SeekToEnd()
{
    const off_t end = fseeko(Handle, 0, SEEK_END) == 0 ? ftello(Handle) : -1;
    if (end < 0)
        Fail("Cannot seek in", errno);
    Here = end;
}

int64_t BinaryFile::Size()
{
    const int64_t here = Here;
    SeekToEnd();
    const int64_t size = Here;
    Seek(here);
    return size;
}

void BinaryFile::PatchLE32(int64_t Offset, uint32_t Value)
{
    uint8_t bytes[4];
    PutLE32(bytes, Value);
    Seek(Offset);
    Write(bytes, sizeof bytes);
    SeekToEnd();
}

void BinaryFile::Fail(const char* What, int Error) const
{
    throw std::system_error(Error, std::generic_category(), std::string(What) + " \"" + Name.toStdString() + "\"");
}
