// An unnamed file in the temporary folder, for audio that waits its turn on disk rather than
// in memory. It has no name from the start, so nothing is left behind, even after a crash.
#pragma once

#include <cstddef>
#include <cstdint>

class ScratchFile {
public:
    ScratchFile() = default;
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile();

    // Appends all of `Size` bytes; false when the file cannot be made or written (a full
    // disk), after which the file holds only what earlier calls appended.
    bool Append(const void* Data, size_t Size);
    // Reads `Size` bytes from `Offset`, all of them within what earlier calls appended (another
    // thread may append meanwhile); false on error.
    bool ReadAt(uint64_t Offset, void* Data, size_t Size) const;

private:
    int Fd = -1;
    uint64_t Length = 0;
};
