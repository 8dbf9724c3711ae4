#include "batch.h"

#include "conversion.h"
#include "progress_display.h"
#include "report_file.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

using namespace sonbrook;

std::atomic<bool> interruptRequested{false};

namespace {

// One conversion seen from its worker thread: the wait runs the thread's event loop, which
// delivers the writer's progress.
class WorkerObserver : public ConversionObserver {
public:
    WorkerObserver(ProgressDisplay& display, size_t index) : display_(display), index_(index) {}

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
        if (loop_)
            loop_->quit();
    }
    bool stopRequested() override { return interruptRequested; }
    void progress(int percent) override { display_.progress(index_, percent); }

private:
    ProgressDisplay& display_;
    const size_t index_;
    QEventLoop* loop_ = nullptr;
};

bool fileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

int runBatch(const std::vector<BatchJob>& jobs, const BatchSettings& settings)
{
    ReportFile report(settings.reportPath);
    if (!report.open()) {
        std::fprintf(stderr, "sonbrook-convert: cannot write the report %s\n", settings.reportPath.c_str());
        return 1;
    }
    ProgressDisplay display(jobs.size(), settings.quiet);
    // The cores that no other file takes render parts of each file at once.
    const int running = std::max(1, std::min(settings.jobs, int(jobs.size())));
    ConversionOptions options = settings.options;
    options.renderThreads = std::max(1, int(std::thread::hardware_concurrency()) / running);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; !interruptRequested && (i = next++) < jobs.size();) {
            const BatchJob& job = jobs[i];
            ReportRecord record{job.input, job.output.path(), "skipped", {}, 0, 0, std::nullopt};
            if (settings.skipExisting && fileExists(record.output)) {
                display.skipped(i, job.input, record.output);
                report.add(record);
                continue;
            }
            display.progress(i, 0);
            WorkerObserver observer(display, i);
            const auto start = std::chrono::steady_clock::now();
            const ConversionResult result =
                convertFile(options, job.input, job.output, Placing::NeverReplace, observer);
            record.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            record.duration = result.seconds;
            record.output = result.output;
            if (result.peak >= 0)
                record.peak = result.peak;
            switch (result.status) {
            case ConversionStatus::Converted:
                record.status = "converted";
                display.converted(i, result.output);
                break;
            case ConversionStatus::Stopped:
                record.status = "interrupted";
                display.interrupted(i, job.input);
                break;
            case ConversionStatus::CannotOpen:
            case ConversionStatus::CannotWrite:
                record.status = "failed";
                record.error = result.error;
                display.failed(i, job.input, result.error);
                break;
            }
            report.add(record);
        }
    };
    std::vector<std::unique_ptr<QThread>> workers;
    for (int j = 0; j < settings.jobs && size_t(j) < jobs.size(); ++j) {
        workers.emplace_back(QThread::create(work));
        workers.back()->start();
    }
    for (auto& worker : workers)
        worker->wait();
    display.summary(interruptRequested);
    return display.failures() || interruptRequested ? 1 : 0;
}
