#include "report_file.h"

ReportFile::ReportFile(const std::string& path) : path_(path)
{
    if (!path.empty())
        file_ = std::fopen(path.c_str(), "w");
}

ReportFile::~ReportFile()
{
    if (file_)
        std::fclose(file_);
}

void ReportFile::add(const ReportRecord& r)
{
    if (!file_)
        return;
    std::string line =
        "{\"input\":" + jsonString(r.input) + ",\"output\":" + (r.output.empty() ? "null" : jsonString(r.output))
        + ",\"status\":" + jsonString(r.status) + ",\"error\":" + (r.error.empty() ? "null" : jsonString(r.error))
        + ",\"duration\":" + std::to_string(r.duration);
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.3f", r.elapsed);
    line += std::string(",\"elapsed\":") + elapsed + ",\"peak\":" + (r.peak ? std::to_string(*r.peak) : "null") + "}\n";
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
}

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}
