/*
 * Reports the progress of a batch to several worker threads. Each public call takes the mutex,
 * updates the counters and the map of running files, and writes its lines. On a terminal the bar
 * is erased before any line is printed and redrawn in finish, so messages never land inside the
 * bar. progress redraws at most once every 100 ms, while every settled file redraws at once.
 * summary erases the bar for good.
 */
#include "progress_display.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;
} // namespace

// The bar is drawn only when the display is not quiet and standard error is a terminal.
ProgressDisplay::ProgressDisplay(size_t total, bool quiet, bool printPaths)
    : total_(total), quiet_(quiet), printPaths_(printPaths), bar_(!quiet && isatty(STDERR_FILENO))
{}

void ProgressDisplay::progress(size_t index, int percent)
{
    std::lock_guard lock(mutex_);
    running_[index] = percent;
    if (bar_ && std::chrono::steady_clock::now() - drawn_ >= kRedrawEvery)
        drawBar();
}

void ProgressDisplay::converted(size_t index, const std::string& input, const std::string& output,
                                const std::vector<std::string>& warnings)
{
    std::lock_guard lock(mutex_);
    ++converted_;
    clearBar();
    for (const std::string& warning : warnings)
        std::fprintf(stderr, "sonbrook-convert: %s: warning: %s\n", input.c_str(), warning.c_str());
    // warned_ counts files with warnings, not the warnings themselves.
    warned_ += warnings.empty() ? 0 : 1;
    // A path that cannot be printed (standard output closed) is told once and fails the run:
    // whoever reads the paths has lost one.
    if (!quiet_ && printPaths_ && (std::printf("%s\n", output.c_str()) < 0 || std::fflush(stdout) != 0)
        && !pathsLost_) {
        // A path is still printed for every later file; only the message is limited to once.
        pathsLost_ = true;
        std::fprintf(stderr, "sonbrook-convert: cannot print the paths of the files written: %s\n",
                     std::strerror(errno));
    }
    finish(index);
}

void ProgressDisplay::failed(size_t index, const std::string& input, const std::string& error)
{
    std::lock_guard lock(mutex_);
    ++failed_;
    clearBar();
    std::fprintf(stderr, "sonbrook-convert: %s: %s\n", input.c_str(), error.c_str());
    finish(index);
}

void ProgressDisplay::skipped(size_t index, const std::string& input, const std::string& output)
{
    std::lock_guard lock(mutex_);
    ++skipped_;
    clearBar();
    if (!quiet_)
        std::fprintf(stderr, "sonbrook-convert: %s: skipped, %s exists\n", input.c_str(), output.c_str());
    finish(index);
}

void ProgressDisplay::interrupted(size_t index, const std::string& input)
{
    std::lock_guard lock(mutex_);
    ++interrupted_;
    clearBar();
    std::fprintf(stderr, "sonbrook-convert: %s: interrupted, nothing written\n", input.c_str());
    finish(index);
}

void ProgressDisplay::summary(bool interrupted)
{
    std::lock_guard lock(mutex_);
    clearBar();
    if (quiet_)
        return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(stderr, "sonbrook-convert: %zu converted", converted_);
    if (warned_)
        std::fprintf(stderr, " (%zu with warnings)", warned_);
    std::fprintf(stderr, ", %zu failed", failed_);
    if (skipped_)
        std::fprintf(stderr, ", %zu skipped", skipped_);
    if (interrupted)
        std::fprintf(stderr, ", %zu not done (interrupted)", total_ - converted_ - failed_ - skipped_);
    std::fprintf(stderr, " in %.1f s\n", seconds);
}

void ProgressDisplay::finish(size_t index)
{
    // The entry is removed before the redraw, so a settled file counts only through the done
    // counters.
    running_.erase(index);
    if (bar_)
        drawBar();
}

void ProgressDisplay::clearBar()
{
    if (bar_)
        std::fprintf(stderr, "\r\033[K");
}

void ProgressDisplay::drawBar()
{
    // Each running file adds its fraction. With 4 files, 1 done and 1 running at 50 %, units is
    // 1.5, the fraction is 0.375, and the bar shows 11 '#' and 37 %.
    const size_t done = converted_ + failed_ + skipped_ + interrupted_;
    double units = double(done);
    for (const auto& [index, percent] : running_)
        units += percent / 100.0;
    // A total of zero shows a full bar and avoids a division by zero.
    const double fraction = total_ ? units / double(total_) : 1.0;
    const int filled = int(fraction * kBarWidth);
    std::string bar(size_t(filled), '#');
    bar.resize(kBarWidth, '.');
    std::fprintf(stderr, "\r\033[K[%s] %3d %%  %zu/%zu files, %zu running", bar.c_str(), int(fraction * 100), done,
                 total_, running_.size());
    if (failed_)
        std::fprintf(stderr, ", %zu failed", failed_);
    std::fflush(stderr);
    // This time is what the throttle in progress compares against.
    drawn_ = std::chrono::steady_clock::now();
}
