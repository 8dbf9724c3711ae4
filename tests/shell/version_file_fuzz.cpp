// Fuzz target: any bytes as the body of the version file download, plain or gzip-encoded.
// Seeds in version_fuzz_seeds: plain version files, and gzip members made with
// `gzip -9 -n` (sonbrook.txt.gz) and `gzip -9 -N` (named.gz, with a file name and time).
#include "shell/core/gzip_member.h"
#include "shell/core/version_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sonbrook;
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const VersionFile file = splitVersionFile(body);
    if (file.label.contains(':') || file.label.size() + file.address.size() > body.size())
        __builtin_trap();

    const std::optional<QByteArray> unpacked = gunzipMember(body, maxVersionFileSize);
    if (unpacked && unpacked->size() > maxVersionFileSize)
        __builtin_trap();

    const QString current = QStringLiteral("Version 1.02");
    for (const bool gzipped : {false, true}) {
        const VersionCheck check = judgeVersionFile(body, gzipped, current);
        if (check.verdict == VersionVerdict::Newer
            && !check.address.startsWith(QLatin1String("http"), Qt::CaseInsensitive))
            __builtin_trap();
    }
    return 0;
}
