#include "player/lyrics.h"

#include <QStringDecoder>
#include <QStringList>

namespace sonbrook {

namespace {

// A CR, a LF or a CR LF pair ends a line; a break at the very end adds no empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

// Removes blanks and control characters (codes up to 32) from both ends.
QString trimControls(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString compose(const QString& current, const QString& event)
{
    if (event.isEmpty())
        return current; // nothing to add, and no first character to act on
    switch (event[0].unicode()) {
    case u'/': {
        QStringList lines = splitLines(current);
        lines.append(event.mid(1));
        while (lines.size() > 3)
            lines.removeFirst();
        QString joined;
        for (const QString& line : lines)
            joined += line + QStringLiteral("\r\n");
        return trimControls(joined);
    }
    case u'@':
        return current;
    case u'\\':
        return event.mid(1);
    default:
        return current + event;
    }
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
