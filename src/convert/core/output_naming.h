// Names of output files. The desktop program and sonbrook-convert's single files: the MIDI
// file's base name in the output folder, numbered so that no existing file is ever
// overwritten. A collection (sonbrook-convert --tree): the input's path below a root, a
// function of the input alone.
#pragma once

#include "convert/core/output_placing.h"

#include <cstdint>
#include <optional>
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

// `name` with its last extension (from its last dot, a leading dot excepted) replaced by
// `extension`, or with `extension` added when it has none: Track.N.x.mid gives Track.N.x.mp3.
std::string replaceExtension(const std::string& name, const std::string& extension);

// The path of `input` relative to `root`, both made absolute and normal without following
// links, or else with the links of both folders resolved; nullopt when `input` is not below
// `root`.
std::optional<std::string> relativeBelow(const std::string& root, const std::string& input);

// A hash of `text` that every machine and every version computes alike (64-bit FNV-1a).
uint64_t stableHash(const std::string& text);

} // namespace sonbrook
