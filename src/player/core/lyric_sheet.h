// The words of a whole song laid out in lines, and where the singing is once an event is
// reached: what the karaoke view shows.
#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace sonbrook {

struct LyricLine {
    QString text;
    bool paragraph = false; // the first line of a paragraph
    int firstEvent = 0;     // the event that sings its first words
    // For each event with words on this line, how many of its characters are sung once it is reached.
    std::vector<std::pair<int, int>> sungAfter;
};

class LyricSheet {
public:
    LyricSheet() = default;
    // The song's lyric (or text) events in order; an event's number is its place in the list.
    explicit LyricSheet(const QStringList& events);

    const std::vector<LyricLine>& lines() const { return lines_; }
    bool isEmpty() const { return lines_.empty(); }
    // The "@T" fields: the title, then often the author.
    const QStringList& titles() const { return titles_; }

    // The line being sung once event `event` has been reached (-1: none yet), and how many
    // of its characters are sung. A line is sung from its first words on: until then the line
    // before stays, the new one showing as the next.
    struct Place {
        int line = 0;
        int sung = 0;
    };
    Place placeAfter(int event) const;

private:
    std::vector<LyricLine> lines_;
    QStringList titles_;
};

} // namespace sonbrook
