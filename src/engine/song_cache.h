// Parsed songs shared by the streams of one file. A song is immutable once read; the cache
// holds it only while some stream does, and a file changed since it was read is read again.
#pragma once

#include "midi_file.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace sonbrook {

class SongCache {
public:
    // The song of the file at `path`, shared with the streams that already use it.
    std::shared_ptr<const MidiSong> open(const std::string& path, MidiReadError& error);

private:
    // What tells one content of a path from another: a rewrite, a replacement or a touch
    // changes at least one of them.
    struct Key {
        std::string path;
        uint64_t device, inode, size;
        int64_t mtimeNs;
        auto tie() const { return std::tie(path, device, inode, size, mtimeNs); }
        bool operator<(const Key& o) const { return tie() < o.tie(); }
        bool operator==(const Key& o) const { return tie() == o.tie(); }
    };
    static bool identify(const std::string& path, Key& key);

    std::mutex mutex_;
    std::map<Key, std::weak_ptr<const MidiSong>> songs_;
};

} // namespace sonbrook
