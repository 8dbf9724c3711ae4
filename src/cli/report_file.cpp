#include "report_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
size_t utf8Length(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
    const unsigned lead = byte(0);
    const auto continuation = [&](size_t i, unsigned low = 0x80, unsigned high = 0xbf) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xc2 && lead <= 0xdf)
        return continuation(1) ? 2 : 0;
    if (lead >= 0xe0 && lead <= 0xef) {
        // No overlong forms, no UTF-16 surrogates.
        const unsigned low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (lead >= 0xf0 && lead <= 0xf4) {
        const unsigned low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

// `text` as a JSON string, quotes included; `escaped` tells whether a byte had no UTF-8 meaning.
std::string jsonString(const std::string& text, bool& escaped)
{
    std::string out = "\"";
    escaped = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8Length(text, i);
        char code[8];
        if (length == 0) {
            std::snprintf(code, sizeof code, "\\udc%02x", c);
            out += code;
            escaped = true;
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out + "\"";
}

} // namespace

std::string reportLine(const ReportRecord& r)
{
    std::string escapedFields;
    const auto field = [&](const char* name, const std::string& value) {
        bool escaped = false;
        const std::string json = jsonString(value, escaped);
        if (escaped)
            escapedFields += std::string(escapedFields.empty() ? "" : ",") + "\"" + name + "\"";
        return json;
    };
    // Field by field, so that "escaped" lists them in the order of the line.
    std::string line = "{\"input\":" + field("input", r.input);
    line += ",\"output\":" + (r.output.empty() ? "null" : field("output", r.output));
    line += ",\"status\":" + field("status", r.status);
    line += ",\"reason\":" + (r.reason.empty() ? "null" : field("reason", r.reason));
    line += ",\"duration\":" + std::to_string(r.duration);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", r.elapsed);
    line += std::string(",\"elapsed\":") + elapsed + ",\"shard\":" + field("shard", r.shard)
            + ",\"peak\":" + (r.peak ? std::to_string(*r.peak) : "null");
    if (!r.warnings.empty()) {
        line += ",\"warnings\":[";
        for (size_t i = 0; i < r.warnings.size(); ++i) {
            if (i)
                line += ',';
            line += field("warnings", r.warnings[i]);
        }
        line += "]";
    }
    if (!escapedFields.empty())
        line += ",\"escaped\":{\"as\":\"surrogateescape\",\"fields\":[" + escapedFields + "]}";
    return line + "}\n";
}

ReportFile::ReportFile(const std::string& path) : path_(path)
{
    if (path == "-")
        fd_ = STDOUT_FILENO;
    else if (!path.empty())
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

ReportFile::~ReportFile()
{
    if (fd_ > STDOUT_FILENO)
        ::close(fd_);
}

bool ReportFile::add(const ReportRecord& record)
{
    if (path_.empty())
        return true;
    const std::string line = reportLine(record);
    // One write: with O_APPEND the line lands whole after whatever other writers appended.
    // A pipe takes a write longer than PIPE_BUF in parts, which this run's other workers
    // must not split.
    const std::lock_guard lock(mutex_);
    ssize_t written;
    do
        written = ::write(fd_, line.data(), line.size());
    while (written < 0 && errno == EINTR);
    return written == ssize_t(line.size());
}
