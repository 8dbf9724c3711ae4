/*
 * Builds the list's texts: a count of exactly one takes the singular message, any other count the
 * plural, filled in through arg.
 */
#include "player/core/list_texts.h"

#include "texts/message_texts.h"

namespace sonbrook {

QString lengthText(int seconds)
{
    return QStringLiteral("%1'%2").arg(seconds / 60).arg(seconds % 60);
}

QString selectionCountText(int count, Language language)
{
    if (count == 0)
        return {};
    return messageText(count == 1 ? Message::OneFileSelected : Message::FilesSelected, language).arg(count);
}

QString notAddedText(int count, Language language)
{
    // Unlike the selection count, zero is not empty here.
    return messageText(count == 1 ? Message::OneFileNotAdded : Message::FilesNotAdded, language).arg(count);
}

} // namespace sonbrook
