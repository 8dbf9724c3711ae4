/*
 * Builds the sheet in one pass over the events. lyricSteps splits each event into words and
 * breaks; a break closes the current line, and the next words open a line tied to their event.
 * Each event records how far the line's text reaches once it is sung. placeAfter then
 * binary-searches these lines by their first event.
 */
#include "player/core/lyric_sheet.h"

#include "player/core/lyrics.h"

#include <algorithm>

namespace sonbrook {

LyricSheet::LyricSheet(const QStringList& events)
{
    // Both start true so that the first words open a line marked as a paragraph.
    bool lineEnded = true, paragraph = true;
    for (int event = 0; event < events.size(); ++event) {
        if (const QString title = titleField(events[event]); !title.isEmpty())
            titles_.append(title);
        for (const LyricStep& step : lyricSteps(events[event])) {
            if (step.kind != LyricStep::Words) {
                lineEnded = true;
                paragraph |= step.kind == LyricStep::NewParagraph;
                continue;
            }
            if (lineEnded) {
                if (withoutLeadingBlanks(step.words).isEmpty())
                    continue; // blanks between lines belong to neither
                lines_.push_back({QString(), paragraph, event, {}});
                lineEnded = paragraph = false;
            }
            LyricLine& line = lines_.back();
            // A line does not begin with the blank that separated it from the line before.
            line.text += line.text.isEmpty() ? withoutLeadingBlanks(step.words) : step.words;
            // An event's later words on the same line update its own entry, while a new event adds
            // one: events "Hel" and "lo " give "Hello " with (0, 3) and (1, 6).
            if (!line.sungAfter.empty() && line.sungAfter.back().first == event)
                line.sungAfter.back().second = int(line.text.size());
            else
                line.sungAfter.emplace_back(event, int(line.text.size()));
        }
    }
}

LyricSheet::Place LyricSheet::placeAfter(int event) const
{
    // The last line whose first words are reached.
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), event,
                                        [](int e, const LyricLine& line) { return e < line.firstEvent; });
    if (after == lines_.begin())
        return {};
    const LyricLine& line = *(after - 1);
    int sung = 0;
    for (const auto& [e, characters] : line.sungAfter)
        if (e <= event)
            sung = characters;
    return {int(after - lines_.begin()) - 1, sung};
}

} // namespace sonbrook
