/*
 * Builds the text of an .lrc lyrics file and writes it beside an output file, through a private
 * file that is put in place only once it is fully written.
 */
#include "lrc_file.h"

#include <cstdio>
#include <filesystem>

namespace sonbrook {

namespace {

std::string timeStamp(uint32_t milliseconds)
{
    // Rounds to the nearest hundredth: 61234 ms gives 6123, shown as [01:01.23]; minutes past 99
    // simply take more digits.
    const uint32_t hundredths = (milliseconds + 5) / 10;
    char text[32];
    std::snprintf(text, sizeof text, "[%02u:%02u.%02u]", hundredths / 6000, hundredths / 100 % 60, hundredths % 100);
    return text;
}

// A tag's value on one line.
std::string oneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

std::string lrcText(const std::string& title, const std::vector<TimedText>& lines)
{
    std::string text;
    if (!title.empty())
        text += "[ti:" + oneLine(title) + "]\n";
    text += std::string("[re:Sonbrook ") + SONBROOK_VERSION + "]\n";
    for (const TimedText& line : lines)
        text += timeStamp(line.milliseconds) + oneLine(line.text) + "\n";
    return text;
}

std::string writeLrcBeside(const std::string& output, const std::string& text, Placing placing)
{
    const std::string target = std::filesystem::path(output).replace_extension(".lrc").string();
    PrivateOutputFile file(folderOf(target));
    if (!file.created())
        return "the .lrc file could not be written: " + file.error();
    FILE* stream = std::fopen(file.path().c_str(), "wb");
    // A failed close also counts as a failure, since buffered bytes may not have reached the disk.
    bool written = stream && std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (stream)
        written = std::fclose(stream) == 0 && written;
    if (!written)
        return "the .lrc file could not be written: the disk refused it";
    // Every placing other than Replace becomes KeepExisting, so an existing .lrc is left alone.
    const Placing lrcPlacing = placing == Placing::Replace ? Placing::Replace : Placing::KeepExisting;
    // An empty result means the file was not placed; targetTaken tells a name clash apart from any
    // other error.
    if (file.place({target, 0}, lrcPlacing).empty())
        return file.targetTaken() ? "the .lrc file was not written: a file " + target + " exists"
                                  : "the .lrc file could not be written: " + file.error();
    return {};
}

} // namespace sonbrook
