// Sinks that write a file named by FileName.
//
// TACSFileOut does the part of starting and ending a run that every file writer
// shares: it checks FileName, opens the target according to FileMode, begins
// Input's read cycle, and on the way out closes the target and ends the cycle,
// releasing what it opened when a later stage fails. A concrete writer adds
// BeginFile (headers, encoder set-up), WriteStep, and EndFile (completing the
// file and releasing its encoder).
#pragma once

#include "pipeline/output.h"

#include <QString>

#include <memory>

enum TFileOutputMode { foRewrite = 0, foAppend = 1 };

class TACSStreamedOutput : public TACSOutput {
    Q_OBJECT

public:
    using TACSOutput::TACSOutput;

protected:
    std::unique_ptr<BinaryFile> TargetStream;
};

class TACSFileOut : public TACSStreamedOutput {
    Q_OBJECT

public:
    using TACSStreamedOutput::TACSStreamedOutput;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    TFileOutputMode FileMode() const { return FFileMode; }
    // Writers without an append mode keep this one, which always stores foRewrite.
    virtual void AssignFileMode(TFileOutputMode Value);

protected:
    void BeginOutput() final;
    void EndOutput() final;

    // Runs after Input's read cycle has begun; TargetStream is open, at the end of
    // an existing file when Appending.
    virtual void BeginFile() = 0;
    // Completes the file before it is closed, and releases the encoder. Runs once
    // for every BeginFile that succeeded.
    virtual void EndFile() = 0;

    // The target existed with content and is being appended to.
    bool Appending = false;
    TFileOutputMode FFileMode = foRewrite;

private:
    QString FFileName;
};
