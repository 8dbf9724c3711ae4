#include "pipeline/file_output.h"

#include "pipeline/pipeline_exception.h"

#include <QFile>
#include <QFileInfo>

void TACSFileOut::AssignFileMode(TFileOutputMode)
{
    FFileMode = foRewrite;
}

void TACSFileOut::BeginOutput()
{
    if (FFileName.isEmpty())
        throw EACSException("File name is not assigned.");
    bool append = FFileMode == foAppend && QFileInfo::exists(FFileName);
    TargetStream =
        std::make_unique<BinaryFile>(FFileName, append ? BinaryFile::Mode::Update : BinaryFile::Mode::Create);
    Appending = append && TargetStream->Size() > 0;
    // A start that is refused leaves no file behind: one this run created (or
    // emptied) goes; one it appends to was not touched.
    auto release = [&] {
        TargetStream.reset();
        if (!append)
            QFile::remove(FFileName);
    };
    try {
        AsReadError([&] { Input()->BeginReading(); });
    } catch (...) {
        release();
        throw;
    }
    try {
        BeginFile();
    } catch (...) {
        try {
            Input()->EndReading();
        } catch (...) {
            // The error of BeginFile is the one reported.
        }
        release();
        throw;
    }
}

void TACSFileOut::EndOutput()
{
    // The file is closed and the read cycle ended even when completing the file
    // fails; the first error is passed on.
    std::exception_ptr error;
    try {
        EndFile();
    } catch (...) {
        error = std::current_exception();
    }
    try {
        if (TargetStream)
            TargetStream->Close();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    TargetStream.reset();
    try {
        if (TACSInput* input = Input())
            input->EndReading();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error);
}
