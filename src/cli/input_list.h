// The inputs of sonbrook-convert: the lists of --files-from and the folders it walks.
#pragma once

#include <string>
#include <vector>

// Appends the paths that `fd` lists, separated by `separator` ('\n', or '\0' for -0), to
// `files`; blank entries are passed over, and a CR before a LF is dropped. Returns an error
// text, empty when the list was read: a line that holds a NUL byte is one, since a list of
// that kind was meant for -0. Reading ends early, without an error, once `wakeFd` is readable.
std::string readList(int fd, char separator, int wakeFd, std::vector<std::string>& files);

// A name that a folder walk takes: .mid, .midi, .kar, .rmi or .wav, in any case.
bool hasInputExtension(const std::string& name);

// Appends the files below `folder` whose names hasInputExtension takes, in the byte order of
// their paths within each folder. Links are followed, each folder once, so that no loop of
// links is walked; `outputFolder` is not entered. Folders that cannot be read are added to
// `errors`.
void walkFolder(const std::string& folder, const std::string& outputFolder, std::vector<std::string>& files,
                std::vector<std::string>& errors);
