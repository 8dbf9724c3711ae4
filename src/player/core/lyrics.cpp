#include "player/core/lyrics.h"

#include <QStringDecoder>
#include <QStringList>

namespace sonbrook {

namespace {

constexpr int kShownLines = 3;

// A CR, a LF or a CR LF pair ends a line. The text after the last break is the line being
// written, empty when the text ends with a break; an empty text is one empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines{QString()};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(QString());
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            lines.last().append(c);
        }
    }
    return lines;
}

} // namespace

QString withoutLeadingBlanks(const QString& text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text[begin].unicode() <= 32)
        ++begin;
    return text.mid(begin);
}

std::vector<LyricStep> lyricSteps(const QString& event)
{
    std::vector<LyricStep> steps;
    if (event.isEmpty() || event[0] == u'@')
        return steps;
    QString words = event;
    if (event[0] == u'/' || event[0] == u'\\') {
        steps.push_back({event[0] == u'/' ? LyricStep::NewLine : LyricStep::NewParagraph, {}});
        words = event.mid(1);
    }
    const QStringList pieces = splitLines(words);
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            steps.push_back({LyricStep::NewLine, {}});
        if (!pieces[i].isEmpty())
            steps.push_back({LyricStep::Words, pieces[i]});
    }
    return steps;
}

QString compose(const QString& current, const QString& event)
{
    const std::vector<LyricStep> steps = lyricSteps(event);
    if (steps.empty())
        return current; // an information field or an empty event changes nothing
    QStringList lines = splitLines(current);
    for (const LyricStep& step : steps) {
        switch (step.kind) {
        case LyricStep::NewParagraph:
            lines = QStringList{QString()};
            break;
        case LyricStep::NewLine:
            if (!lines.last().isEmpty()) // a break right after a break starts no empty line
                lines.append(QString());
            break;
        case LyricStep::Words:
            // A line does not begin with the blank that separated it from the line before.
            lines.last() += lines.last().isEmpty() ? withoutLeadingBlanks(step.words) : step.words;
            break;
        }
    }
    while (lines.size() > kShownLines)
        lines.removeFirst();
    return withoutLeadingBlanks(lines.join(QStringLiteral("\r\n")));
}

QString titleField(const QString& event)
{
    return event.startsWith(QLatin1String("@T")) ? event.mid(2).trimmed() : QString();
}

QString markText(const char* bytes)
{
    if (!bytes)
        return {};
    const QByteArrayView view(bytes);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(view);
    return utf8.hasError() ? QString::fromLatin1(view) : text;
}

} // namespace sonbrook
