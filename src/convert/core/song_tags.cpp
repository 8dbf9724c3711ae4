#include "song_tags.h"

#include "lyrics/lyric_sheet.h"
#include "lyrics/lyrics.h"
#include "lyrics/song_words.h"

#include <QFile>
#include <QString>

#include <cmath>
#include <filesystem>

namespace sonbrook {

namespace {

// The texts of the marks of `type` in track 0, where a file keeps its sequence name and
// notices, in time order.
QStringList firstTrackMarks(HSTREAM stream, DWORD type)
{
    QStringList texts;
    BASS_MIDI_MARK mark;
    // Marks are fetched by index until BASS reports none at that index. Texts that trim to nothing
    // are dropped afterwards.
    for (DWORD i = 0; BASS_MIDI_StreamGetMark(stream, type, i, &mark); ++i)
        if (mark.track == 0)
            texts.append(markText(mark.text).trimmed());
    texts.removeAll(QString());
    return texts;
}

} // namespace

SongTags songTags(HSTREAM stream)
{
    SongTags tags;
    const SongWords words = songWords(stream);
    const LyricSheet sheet(words.events);
    // A karaoke file names itself "Soft Karaoke" there and keeps its title in "@T" text events.
    const QStringList names = firstTrackMarks(stream, BASS_MIDI_MARK_TRACK);
    // The first track-name mark is the title unless it is the karaoke marker, compared without
    // regard to case. Otherwise every text mark that titleField accepts is joined, so fields A and
    // B give "A - B".
    if (!names.isEmpty() && names.front().compare(QLatin1String("Soft Karaoke"), Qt::CaseInsensitive) != 0) {
        tags.title = names.front().toStdString();
    } else {
        QStringList titles;
        BASS_MIDI_MARK mark;
        for (DWORD i = 0; BASS_MIDI_StreamGetMark(stream, BASS_MIDI_MARK_TEXT, i, &mark); ++i)
            if (const QString title = titleField(markText(mark.text)); !title.isEmpty())
                titles.append(title);
        tags.title = titles.join(QStringLiteral(" - ")).toStdString();
    }
    if (const QStringList notices = firstTrackMarks(stream, BASS_MIDI_MARK_COPY); !notices.isEmpty())
        tags.copyright = notices.front().toStdString();
    QStringList lyrics;
    for (const LyricLine& line : sheet.lines()) {
        // Each line starts at the stream byte position of its first event, converted to seconds
        // and rounded to whole milliseconds; for example, 2.0004 s gives 2000.
        const double seconds = BASS_ChannelBytes2Seconds(stream, words.positions[size_t(line.firstEvent)]);
        const QString text = line.text.trimmed();
        tags.lines.push_back({uint32_t(std::lround(seconds * 1000)), text.toStdString()});
        // A blank line separates paragraphs, but none comes before the first line, because the
        // list is still empty then.
        if (line.paragraph && !lyrics.isEmpty())
            lyrics.append(QString());
        lyrics.append(text);
    }
    tags.lyrics = lyrics.join(u'\n').toStdString();
    return tags;
}

OutputTags outputTags(const std::string& source, const SongTags* song, const ConversionOptions& options)
{
    OutputTags tags;
    if (song) {
        tags.title = song->title;
        tags.copyright = song->copyright;
        tags.lyrics = song->lyrics;
        tags.timedLyrics = song->lines;
        // Only the SoundFont's file name is mentioned; an empty path stands for the system's
        // default SoundFont.
        const std::string font = std::filesystem::path(options.soundFont).filename().string();
        tags.comment =
            font.empty() ? "Rendered with the system's General MIDI SoundFont" : "Rendered with the SoundFont " + font;
    }
    // Falls back on the source's file name without its extension, whether or not a song was given.
    if (tags.title.empty())
        tags.title = QFile::decodeName(std::filesystem::path(source).stem().c_str()).toStdString(); // valid UTF-8
    tags.encoder = std::string("Sonbrook ") + SONBROOK_VERSION;
    // The user's pairs go last, so the tagger lets them replace fields of the same key.
    tags.extra = options.tags;
    return tags;
}

} // namespace sonbrook
