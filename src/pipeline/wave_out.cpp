#include "pipeline/wave_out.h"

#include "common/wav_header.h"
#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <cstring>
#include <string>

TWaveOut::TWaveOut(QObject* Owner) : TACSFileOut(Owner) {}

TWaveOut::~TWaveOut()
{
    ShutDownWorker();
}

bool TWaveOut::WritableKind(TWavType Kind)
{
    return Kind == wtPCM || Kind == wtDVIADPCM;
}

void TWaveOut::SetWavType(TWavType Value)
{
    if (!RunActive() && WritableKind(Value))
        FWavType = Value;
}

void TWaveOut::SetBlockSize(uint16_t Value)
{
    if (!RunActive() && Value != 0 && Value % 4 == 0)
        FBlockSize = Value;
}

void TWaveOut::AssignFileMode(TFileOutputMode Value)
{
    FFileMode = Value;
}

namespace {

// Why the input's audio cannot be written to a PCM header, or empty: the
// header's fields must hold it, and samples must fill whole bytes.
std::string InputFormatProblem(TACSInput& Input)
{
    const int channels = Input.ChannelCount();
    const int bits = Input.SampleBits();
    const int rate = Input.SamplesPerSecond();
    if (channels < 1 || channels > 65535)
        return "Cannot write audio with " + std::to_string(channels) + " channels to a .wav file.";
    if (bits < 8 || bits > 32 || bits % 8 != 0)
        return "Cannot write samples of " + std::to_string(bits) + " bits to a .wav file.";
    const int64_t blockAlign = int64_t(channels) * (bits / 8);
    if (rate < 1 || blockAlign > 0xFFFF || rate * blockAlign > 0xFFFFFFFF)
        return "Cannot write audio of " + std::to_string(channels) + " channels of " + std::to_string(bits)
               + " bits at " + std::to_string(rate) + " Hz to a .wav file.";
    return {};
}

} // namespace

void TWaveOut::BeginFile()
{
    EndOfInput = false;
    if (std::string problem = InputFormatProblem(*Input()); !problem.empty())
        throw EACSException(problem);
    if (Appending)
        ScanExistingFile();
    if (FWavType == wtDVIADPCM) {
        Ima.Begin(*TargetStream, *Input(), FBlockSize, Appending ? &Existing : nullptr);
        return;
    }
    if (!Appending) {
        WritePcmHeader();
        return;
    }
    TACSInput* input = Input();
    if (input->SamplesPerSecond() != int(Existing.SampleRate) || input->SampleBits() != Existing.BitsPerSample
        || input->ChannelCount() != Existing.Channels)
        throw EACSException("Cannot append data in different audio format.");
    TargetStream->Seek(std::min<int64_t>(int64_t(Existing.DataOffset) + Existing.DataSize, TargetStream->Size()));
}

void TWaveOut::ScanExistingFile()
{
    TargetStream->Seek(0);
    WavFileSource source(*TargetStream);
    Existing = ScanWavHeader(source, WavScanPurpose::Appending);
    // New audio goes right after the old: a file with chunks after its audio data
    // would have them overwritten or counted as sound, so it is refused too.
    int64_t dataEnd = int64_t(Existing.DataOffset) + Existing.DataSize + (Existing.DataSize & 1);
    if (!WritableKind(Existing.Kind) || dataEnd < TargetStream->Size())
        throw EACSException("Cannot append data to this .wav file.");
    FWavType = Existing.Kind;
    FBlockSize = Existing.BlockSize;
}

void TWaveOut::WritePcmHeader()
{
    TACSInput* input = Input();
    uint16_t channels = static_cast<uint16_t>(input->ChannelCount());
    uint16_t bits = static_cast<uint16_t>(input->SampleBits());
    uint32_t rate = static_cast<uint32_t>(input->SamplesPerSecond());
    // An input that cannot announce its size gives -1 here (and a RIFF size of 35),
    // corrected when the run ends.
    uint32_t dataSize = static_cast<uint32_t>(input->TotalBytes());
    const auto h = sonbrook::pcmWavHeader(channels, rate, bits, dataSize);
    TargetStream->Write(h.data(), h.size());
}

bool TWaveOut::WriteStep(bool StopRequested)
{
    if (!OutputEnabled)
        return true;
    if (StopRequested || EndOfInput)
        return false;
    if (FWavType == wtDVIADPCM) {
        EndOfInput =
            !Ima.WriteBlock(*TargetStream, [this](void* Buffer, int32_t Size) { return ReadFromInput(Buffer, Size); });
        return true;
    }
    int32_t count = ReadFromInput(StepBuffer.data(), StepBufferSize);
    TargetStream->Write(StepBuffer.data(), static_cast<size_t>(count));
    return count > 0;
}

void TWaveOut::EndFile()
{
    // The sizes always describe what was written, so a run that was stopped or
    // whose input delivered another length than it announced leaves a true header.
    if (FWavType == wtDVIADPCM) {
        Ima.End(*TargetStream);
        return;
    }
    int64_t length = TargetStream->Size();
    if (Appending)
        TargetStream->PatchLE32(Existing.DataSizeOffset, static_cast<uint32_t>(length - Existing.DataOffset));
    else
        TargetStream->PatchLE32(sonbrook::kPcmWavDataSizeOffset,
                                static_cast<uint32_t>(length - sonbrook::kPcmWavHeaderSize));
    TargetStream->PatchLE32(4, static_cast<uint32_t>(length - 8));
}
