/*
 * Converts the planned jobs on a pool of QThreads that claim job indices from one shared atomic
 * counter. Each job first passes checks (a clash, an output that is the input, --skip-existing, an
 * output that must be kept) and then goes to convertFile. Its outcome is written to both a
 * ReportRecord and the ProgressDisplay. WorkerObserver links a conversion to its thread: waits run
 * a local event loop, and a stop is asked for when the deadline passes or a stop signal has come.
 * The exit status comes from the display's failures, failed report writes and lost paths.
 */
#include "batch.h"

#include "common/usable_cores.h"
#include "convert/core/conversion.h"
#include "progress_display.h"
#include "report_file.h"
#include "stop_signals.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

using namespace sonbrook;

namespace {

using Clock = std::chrono::steady_clock;

// One conversion seen from its worker thread: the wait runs the thread's event loop, which
// delivers the writer's progress. A stop signal or the end of the file's time stops it.
class WorkerObserver : public ConversionObserver {
public:
    // A timeout of 2.5 puts the deadline 2.5 s from construction; 0 or less gives the largest time
    // point, which is never reached.
    WorkerObserver(ProgressDisplay& display, size_t index, double timeout)
        : display_(display), index_(index),
          deadline_(timeout > 0
                        ? Clock::now()
                              + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout))
                        : Clock::time_point::max())
    {}

    // Runs a local event loop until the timer fires or writerDone quits it; loop_ is non-null only
    // while the loop runs.
    void wait(int milliseconds) override
    {
        QEventLoop loop;
        loop_ = &loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
        loop_ = nullptr;
    }
    void writerDone() override
    {
        // Outside a wait this does nothing, because loop_ is null.
        if (loop_)
            loop_->quit();
    }
    bool stopRequested() override
    {
        // Once set, timedOut_ stays true, so timedOut() can later tell a timeout from a stop
        // signal.
        if (Clock::now() >= deadline_)
            timedOut_ = true;
        return timedOut_ || stopSignal();
    }
    void progress(int percent) override { display_.progress(index_, percent); }

    bool timedOut() const { return timedOut_; }

private:
    ProgressDisplay& display_;
    const size_t index_;
    const Clock::time_point deadline_;
    QEventLoop* loop_ = nullptr;
    bool timedOut_ = false;
};

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// The output that an earlier run published for this input, empty when there is none. A
// collection's output name belongs to its input alone; a single file's numbered name may
// be another input's, so the source recorded on the file must be this input.
std::string earlierOutput(const BatchJob& job, bool tree)
{
    // In a collection, the output name is the base itself and belongs to this input alone.
    if (tree)
        return isRegularFile(job.output.base) ? job.output.base : std::string();
    // The source is compared as an absolute, normalised path: from /w, "./a/../b.mid" gives
    // "/w/b.mid".
    const std::string source = std::filesystem::absolute(job.input).lexically_normal().string();
    // The series goes on past whatever else holds a name (a folder, a link), as numbering does.
    std::error_code error;
    // Number 0 is the base name itself. symlink_status counts a dangling link as taken, and the
    // search stops at the first name that nothing holds.
    for (SeriesName name{job.output.base, 0};
         std::filesystem::exists(std::filesystem::symlink_status(name.path(), error)); ++name.number)
        if (isRegularFile(name.path()) && sourceOf(name.path()) == source)
            return name.path();
    return {};
}

Placing placingFor(const BatchSettings& settings)
{
    switch (settings.overwrite) {
    case Overwrite::Always:
        return Placing::Replace;
    case Overwrite::Never:
        return Placing::KeepExisting;
    case Overwrite::Default:
        break;
    }
    // With no -y or -n, collections keep the existing file and single files get a fresh numbered
    // name.
    return settings.tree ? Placing::KeepExisting : Placing::NeverReplace;
}

constexpr const char* kExists = "the output exists (-y replaces it, --skip-existing keeps it)";
constexpr const char* kNotAFile = "a folder or a link that is no output holds the output's name";

} // namespace

int runBatch(const std::vector<BatchJob>& jobs, const BatchSettings& settings)
{
    ReportFile report(settings.reportPath);
    if (!report.open()) {
        std::fprintf(stderr, "sonbrook-convert: cannot write the report %s\n", settings.reportPath.c_str());
        return 1;
    }
    ProgressDisplay display(jobs.size(), settings.quiet, settings.reportPath != "-");
    // The cores that no other file takes render parts of each file at once.
    const int running = std::max(1, std::min(settings.jobs, int(jobs.size())));
    ConversionOptions options = settings.options;
    options.renderThreads = std::max(1, usableCores() / running);
    const Placing placing = placingFor(settings);
    // The shared index counter: each fetch-and-increment hands a job to exactly one worker.
    std::atomic<size_t> next{0};
    std::atomic<bool> reportFailed{false};

    // Converts job `i` and fills its record.
    auto convert = [&](size_t i, ReportRecord& record) {
        const BatchJob& job = jobs[i];
        // Each early return leaves the record's output empty and reports the input through
        // display.failed or display.skipped.
        if (!job.clashWith.empty()) {
            record.status = "clash";
            record.reason = "another input takes the same output: " + job.clashWith;
            return display.failed(i, job.input, record.reason);
        }
        if (job.outputIsInput) {
            record.status = "failed";
            record.reason = "the output would replace the input";
            return display.failed(i, job.input, record.reason);
        }
        if (settings.skipExisting) {
            if (const std::string earlier = earlierOutput(job, settings.tree); !earlier.empty()) {
                record.status = "skipped";
                record.output = earlier;
                record.reason = "converted before";
                return display.skipped(i, job.input, earlier);
            }
        }
        // Anything in the output's place keeps it; known before the work, not after.
        if (std::error_code error;
            placing == Placing::KeepExisting
            && std::filesystem::exists(std::filesystem::symlink_status(job.output.path(), error))) {
            record.status = "failed";
            record.reason = isRegularFile(job.output.path()) ? kExists : kNotAFile;
            return display.failed(i, job.input, record.reason);
        }
        std::error_code error;
        // The folder's creation error is not checked here.
        if (settings.tree)
            std::filesystem::create_directories(folderOf(job.output.base), error);
        display.progress(i, 0);
        WorkerObserver observer(display, i, settings.timeout);
        const auto start = Clock::now();
        const ConversionResult result = convertFile(options, job.input, job.output, placing, observer);
        record.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        record.duration = result.seconds;
        record.output = result.output;
        // A negative peak leaves the record's peak unset.
        if (result.peak >= 0)
            record.peak = result.peak;
        if (result.status == ConversionStatus::Converted) {
            record.status = "converted";
            record.warnings = result.warnings;
            display.converted(i, job.input, result.output, result.warnings);
        } else if (result.status == ConversionStatus::Stopped && !observer.timedOut()) {
            record.status = "interrupted";
            display.interrupted(i, job.input);
        } else if (result.targetTaken && settings.skipExisting && settings.tree && isRegularFile(job.output.base)) {
            // Another run published it meanwhile; a single file's name may be another input's.
            record.status = "skipped";
            record.output = job.output.base;
            record.reason = "converted meanwhile by another run";
            display.skipped(i, job.input, record.output);
        } else {
            record.status = "failed";
            record.reason = observer.timedOut()  ? "took longer than the --timeout"
                            : result.targetTaken ? kExists
                                                 : result.error;
            display.failed(i, job.input, record.reason);
        }
    };
    auto work = [&] {
        // The stop signal is checked before the next index is claimed, so no file starts after a
        // stop. The condition assigns i before any use.
        for (size_t i; !stopSignal() && (i = next++) < jobs.size();) {
            // Only input and shard are known now; convert fills the rest.
            ReportRecord record{jobs[i].input, {}, {}, {}, 0, 0, settings.shard, std::nullopt, {}};
            convert(i, record);
            // A failed write does not stop the run; it only sets the exit status and triggers the
            // message after the workers end.
            if (!report.add(record))
                reportFailed = true;
        }
    };
    std::vector<std::unique_ptr<QThread>> workers;
    // No more threads than jobs are started; with an empty job list, none start and only the
    // summary runs.
    for (int j = 0; j < settings.jobs && size_t(j) < jobs.size(); ++j) {
        workers.emplace_back(QThread::create(work));
        workers.back()->start();
    }
    for (auto& worker : workers)
        worker->wait();
    // The summary is told whether the run ended by a stop signal.
    display.summary(stopSignal() != 0);
    if (reportFailed)
        std::fprintf(stderr, "sonbrook-convert: records are missing from the report %s\n", settings.reportPath.c_str());
    return display.failures() || reportFailed || display.pathsLost() ? 1 : 0;
}
