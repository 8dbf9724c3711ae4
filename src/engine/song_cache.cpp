#include "song_cache.h"

#include <sys/stat.h>

namespace sonbrook {

bool SongCache::identify(const std::string& path, Key& key)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    key = {path, uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
           int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    return true;
}

std::shared_ptr<const MidiSong> SongCache::open(const std::string& path, MidiReadError& error)
{
    Key before;
    const bool known = identify(path, before);
    if (known) {
        std::lock_guard lock(mutex_);
        std::erase_if(songs_, [](const auto& entry) { return entry.second.expired(); });
        auto it = songs_.find(before);
        if (it != songs_.end()) {
            if (auto song = it->second.lock()) {
                error = MidiReadError::None;
                return song;
            }
        }
    }
    // Read outside the lock: other files open meanwhile.
    auto song = std::make_shared<MidiSong>();
    error = readMidiFile(path, *song);
    if (error != MidiReadError::None)
        return nullptr;
    // Shared only when the file did not change while it was read.
    Key after;
    if (known && identify(path, after) && after == before) {
        std::lock_guard lock(mutex_);
        auto& entry = songs_[before];
        if (auto current = entry.lock())
            return current; // another thread read it meanwhile
        entry = song;
    }
    return song;
}

} // namespace sonbrook
