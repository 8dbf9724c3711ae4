// Names of output files: the MIDI file's base name in the output folder, numbered so
// that no existing file is ever overwritten.
#pragma once

#include <string>

namespace sonbrook {

// The file-name part of a path (after the last "/") up to its first dot.
std::string extfilename(const std::string& path);
// The file-name part of a path, after every "\" has been turned into "/".
std::string exturlnamewe(const std::string& path);
// `path`, or the first of name_1.ext, name_2.ext ... in its folder that names no existing file.
std::string getnewnameifoldisstillhere(const std::string& path);
// The free output path for `midiPath` in `folder` with `extension` (".wav", ".mp3", ".ogg").
std::string givename(const std::string& midiPath, const std::string& folder, const std::string& extension);

} // namespace sonbrook
