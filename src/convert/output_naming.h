// Names of output files: the MIDI file's base name in the output folder, numbered so
// that no existing file is ever overwritten.
#pragma once

#include "output_placing.h"

#include <string>
#include <vector>

namespace sonbrook {

// The file-name part of a path (after the last "/") up to its first dot.
std::string extfilename(const std::string& path);
// The file-name part of a path, after every "\" has been turned into "/".
std::string exturlnamewe(const std::string& path);
// `path` with "_n" before every dot of its file name (after the name when it has none).
std::string numberedName(const std::string& path, unsigned n);
// `path`, or the first of name_1.ext, name_2.ext ... in its folder that names no existing file.
std::string getnewnameifoldisstillhere(const std::string& path);
// The free output path for `midiPath` in `folder` with `extension` (".wav", ".mp3", ".ogg").
std::string givename(const std::string& midiPath, const std::string& folder, const std::string& extension);

// The output names of a batch in `folder`, one per source in order: sources that share a
// base name are numbered by their place among them (x.wav, x_1.wav ...), whatever exists
// on disk, so every run and every share of the batch gives a source the same name.
std::vector<SeriesName> batchNames(const std::vector<std::string>& sources, const std::string& folder,
                                   const std::string& extension);

} // namespace sonbrook
