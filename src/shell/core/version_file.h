// The version file of the maker's site: "<version label>:<address of the download page>"
// and one last character (usually a line break), and what it says about this program.
#pragma once

#include <QByteArray>
#include <QString>

namespace sonbrook {

// This program's version as the about box shows it ("Version 1.02"), from the build.
QString versionLabel();

// A version file is a few dozen bytes; anything larger is not one.
constexpr qsizetype maxVersionFileSize = 64 * 1024;

struct VersionFile {
    QByteArray label;   // before the first ":"; empty without one
    QByteArray address; // after the first ":" (the whole text without one), without the text's last character
};

VersionFile splitVersionFile(const QByteArray& text);

enum class VersionVerdict {
    Unreadable, // empty, not unpackable, or naming no page a browser may open
    Current,    // the label is this program's
    Newer,      // any other label, with an address to offer
};

struct VersionCheck {
    VersionVerdict verdict = VersionVerdict::Unreadable;
    QString address; // for Newer: an address isWebAddress accepts
};

// Judges a downloaded body (gzip-encoded when gzipped) against the label of this program's
// version, compared exactly.
VersionCheck judgeVersionFile(const QByteArray& body, bool gzipped, const QString& currentLabel);

} // namespace sonbrook
