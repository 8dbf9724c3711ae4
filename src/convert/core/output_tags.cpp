#include "output_tags.h"

#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sonbrook {

namespace {

TagLib::String utf8(const std::string& text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

std::string upper(std::string key)
{
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return key;
}

std::string formatted(const char* format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The fields by their common names (TagLib's property names), in the order they are set.
std::vector<std::pair<std::string, std::string>> fieldsOf(const OutputTags& tags, const char* encoderKey)
{
    std::vector<std::pair<std::string, std::string>> fields = {
        {"TITLE", tags.title},      {"COPYRIGHT", tags.copyright}, {"COMMENT", tags.comment},
        {encoderKey, tags.encoder}, {"LYRICS", tags.lyrics},
    };
    if (tags.replayGainDb)
        fields.emplace_back("REPLAYGAIN_TRACK_GAIN", formatted("%+.2f dB", *tags.replayGainDb));
    if (tags.replayGainPeak)
        fields.emplace_back("REPLAYGAIN_TRACK_PEAK", formatted("%.6f", *tags.replayGainPeak));
    for (const auto& [key, value] : tags.extra)
        fields.emplace_back(upper(key), value);
    std::erase_if(fields, [](const auto& field) { return field.second.empty(); });
    return fields;
}

void fillXiph(TagLib::Ogg::XiphComment& comment, const OutputTags& tags)
{
    for (const auto& [key, value] : fieldsOf(tags, "ENCODER"))
        comment.addField(utf8(key), utf8(value), true);
}

// An Opus file says its gain as R128_TRACK_GAIN, in 1/256 dB to -23 LUFS, 5 dB below the
// ReplayGain level; its players ignore the ReplayGain fields, which it should not carry.
void fillOpusComment(TagLib::Ogg::XiphComment& comment, OutputTags tags)
{
    const std::optional<double> gain = tags.replayGainDb;
    tags.replayGainDb.reset();
    tags.replayGainPeak.reset();
    fillXiph(comment, tags);
    if (gain) {
        const long q78 = std::clamp(std::lround((*gain - 5.0) * 256.0), -32768L, 32767L);
        comment.addField("R128_TRACK_GAIN", TagLib::String::number(int(q78)), true);
    }
}

// ID3v2: the named fields through TagLib's mapping (TSSE for the encoder, USLT for the words,
// TXXX for the rest), then the timed words as SYLT.
void fillId3v2(TagLib::ID3v2::Tag& tag, const OutputTags& tags)
{
    TagLib::PropertyMap properties = tag.properties();
    for (const auto& [key, value] : fieldsOf(tags, "ENCODING"))
        properties.replace(utf8(key), TagLib::StringList(utf8(value)));
    tag.setProperties(properties);
    if (tags.timedLyrics.empty())
        return;
    auto* frame = new TagLib::ID3v2::SynchronizedLyricsFrame(TagLib::String::UTF8);
    frame->setTimestampFormat(TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds);
    frame->setType(TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics);
    frame->setLanguage("XXX"); // unknown
    TagLib::ID3v2::SynchronizedLyricsFrame::SynchedTextList lines;
    for (const TimedText& line : tags.timedLyrics)
        lines.append({line.milliseconds, utf8(line.text)});
    frame->setSynchedText(lines);
    tag.addFrame(frame);
}

// LIST INFO holds the fields of the common players: title, copyright, comment and software,
// and of the user's keys those that INFO names (artist, album, genre, date, track).
void fillInfo(TagLib::RIFF::Info::Tag& info, const OutputTags& tags)
{
    info.setTitle(utf8(tags.title));
    info.setComment(utf8(tags.comment));
    if (!tags.copyright.empty())
        info.setFieldText("ICOP", utf8(tags.copyright));
    if (!tags.encoder.empty())
        info.setFieldText("ISFT", utf8(tags.encoder));
    TagLib::PropertyMap properties;
    for (const auto& [key, value] : tags.extra)
        properties.replace(utf8(upper(key)), TagLib::StringList(utf8(value)));
    TagLib::PropertyMap current = info.properties();
    for (const auto& [key, values] : properties)
        current.replace(key, values);
    info.setProperties(current); // the keys INFO has no field for stay in the ID3 chunk only
}

template <typename File>
bool opened(File& file, std::vector<std::string>& problems)
{
    if (file.isValid())
        return true;
    problems.push_back("the tags could not be written: TagLib cannot read the file");
    return false;
}

} // namespace

bool isTagKey(const std::string& key)
{
    return !key.empty()
           && std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7D && c != '='; });
}

bool isTagValue(const std::string& value)
{
    // Shortest forms only, no surrogates, nothing past U+10FFFF.
    for (size_t i = 0; i < value.size();) {
        const auto lead = uint8_t(value[i]);
        size_t length = 0; // of the sequence `lead` begins; 0 for a byte no sequence begins with
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead < 0xF5)
            length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 0 || i + length > value.size())
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = uint8_t(value[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < shortest[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

std::vector<std::string> writeTags(const std::string& path, TagContainer container, const OutputTags& tags)
{
    std::vector<std::string> problems;
    bool saved = false;
    switch (container) {
    case TagContainer::Mpeg: {
        TagLib::MPEG::File file(path.c_str(), false);
        if (!opened(file, problems))
            return problems;
        fillId3v2(*file.ID3v2Tag(true), tags);
        saved = file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
        break;
    }
    case TagContainer::Wave: {
        TagLib::RIFF::WAV::File file(path.c_str(), false);
        if (!opened(file, problems))
            return problems;
        fillInfo(*file.InfoTag(), tags);
        fillId3v2(*file.ID3v2Tag(), tags); // what INFO cannot hold: words, ReplayGain, other keys
        saved = file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone);
        break;
    }
    case TagContainer::OggVorbis: {
        TagLib::Ogg::Vorbis::File file(path.c_str(), false);
        if (!opened(file, problems))
            return problems;
        fillXiph(*file.tag(), tags);
        saved = file.save();
        break;
    }
    case TagContainer::OggOpus: {
        TagLib::Ogg::Opus::File file(path.c_str(), false);
        if (!opened(file, problems))
            return problems;
        fillOpusComment(*file.tag(), tags);
        saved = file.save();
        break;
    }
    case TagContainer::Flac: {
        TagLib::FLAC::File file(path.c_str(), false);
        if (!opened(file, problems))
            return problems;
        fillXiph(*file.xiphComment(true), tags);
        saved = file.save();
        break;
    }
    }
    if (!saved)
        problems.push_back("the tags could not be written to the file");
    return problems;
}

} // namespace sonbrook
