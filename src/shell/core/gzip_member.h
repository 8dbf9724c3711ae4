// Unpacking of one gzip member (RFC 1952), as a web server sends a gzip-encoded body.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace sonbrook {

// The inflated data, or nothing when the header is not a gzip header (31, 139, 8, flags
// below 32), the data are damaged or cut short, the trailing CRC-32 or length does not
// match, or the inflated data would exceed maxSize bytes (inflating stops there).
std::optional<QByteArray> gunzipMember(QByteArrayView member, qsizetype maxSize);

} // namespace sonbrook
