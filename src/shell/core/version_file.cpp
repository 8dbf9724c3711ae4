#include "shell/core/version_file.h"

#include "shell/core/gzip_member.h"
#include "shell/core/program_version.h"
#include "shell/core/web_address.h"

#include <algorithm>

namespace sonbrook {

QString versionLabel()
{
    return QStringLiteral("Version ") + programVersion();
}

VersionFile splitVersionFile(const QByteArray& text)
{
    const qsizetype colon = text.indexOf(':');
    const qsizetype addressStart = colon < 0 ? 0 : colon + 1;
    // The last character is dropped whatever it is, even when it is the ":" itself.
    const qsizetype addressEnd = std::max(addressStart, text.size() - 1);
    return {colon < 0 ? QByteArray() : text.left(colon), text.mid(addressStart, addressEnd - addressStart)};
}

VersionCheck judgeVersionFile(const QByteArray& body, bool gzipped, const QString& currentLabel)
{
    QByteArray text = body;
    if (gzipped) {
        std::optional<QByteArray> unpacked = gunzipMember(body, maxVersionFileSize);
        if (!unpacked)
            return {};
        text = std::move(*unpacked);
    }
    if (text.isEmpty())
        return {};
    // 8-bit text, byte for byte.
    const VersionFile file = splitVersionFile(text);
    if (QString::fromLatin1(file.label) == currentLabel)
        return {VersionVerdict::Current, {}};
    QString address = QString::fromLatin1(file.address);
    // A file saved with CR LF keeps its CR after the split; it is no part of the address.
    if (address.endsWith(u'\r'))
        address.chop(1);
    if (!isWebAddress(address))
        return {};
    return {VersionVerdict::Newer, std::move(address)};
}

} // namespace sonbrook
