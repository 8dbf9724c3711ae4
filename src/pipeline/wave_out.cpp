#include "pipeline/wave_out.h"

#include "common/little_endian.h"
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
    // Blocks larger than the reader decodes would make files this program cannot read back.
    if (!RunActive() && Value != 0 && Value % 4 == 0 && Value <= ima_adpcm::MaxBlockSize)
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
    Reserved = false;
    RunRiffLimit = RiffLimit;
    if (std::string problem = InputFormatProblem(*Input()); !problem.empty())
        throw EACSException(problem);
    if (Appending)
        ScanExistingFile();
    if (FWavType == wtDVIADPCM) {
        Ima.Begin(*TargetStream, *Input(), FBlockSize, Appending ? &Existing : nullptr, RunRiffLimit);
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

namespace {

// The "JUNK" chunk that holds the place of "ds64": its body is the ds64 body of a
// file without a table (RIFF size, data size, sample count, table length).
constexpr int Ds64BodySize = 28;
constexpr int ReservedSize = 8 + Ds64BodySize;

} // namespace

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
    Reserved = AllowRF64 && input->TotalBytes() < 0;
    if (!Reserved) {
        TargetStream->Write(h.data(), h.size());
        AudioStart = sonbrook::kPcmWavHeaderSize;
        return;
    }
    uint8_t junk[ReservedSize] = {'J', 'U', 'N', 'K', Ds64BodySize};
    TargetStream->Write(h.data(), 12);
    TargetStream->Write(junk, sizeof junk);
    TargetStream->Write(h.data() + 12, h.size() - 12);
    AudioStart = sonbrook::kPcmWavHeaderSize + ReservedSize;
}

void TWaveOut::CheckRoom(size_t Bytes)
{
    if (!Reserved && uint64_t(TargetStream->Position()) + Bytes > RunRiffLimit)
        throw EACSException("The .wav file would pass 4 GiB, the most a RIFF file holds.");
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
    CheckRoom(static_cast<size_t>(count));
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
    if (Reserved && uint64_t(length) > RunRiffLimit) {
        CompleteRF64(length);
        return;
    }
    if (Appending)
        TargetStream->PatchLE32(Existing.DataSizeOffset, static_cast<uint32_t>(length - Existing.DataOffset));
    else
        TargetStream->PatchLE32(AudioStart - 4, static_cast<uint32_t>(length - AudioStart));
    TargetStream->PatchLE32(4, static_cast<uint32_t>(length - 8));
}

void TWaveOut::CompleteRF64(int64_t Length)
{
    // The 32-bit sizes say "see ds64"; the audio stays where it is.
    const uint64_t dataSize = uint64_t(Length - AudioStart);
    uint8_t ds64[ReservedSize] = {'d', 's', '6', '4', Ds64BodySize};
    PutLE64(ds64 + 8, uint64_t(Length - 8));
    PutLE64(ds64 + 16, dataSize);
    TACSInput* input = Input();
    const uint64_t frameBytes = uint64_t(input->ChannelCount()) * uint64_t(input->SampleBits() / 8);
    PutLE64(ds64 + 24, frameBytes > 0 ? dataSize / frameBytes : 0);
    TargetStream->Seek(0);
    TargetStream->Write("RF64", 4);
    TargetStream->PatchLE32(4, 0xFFFFFFFF);
    TargetStream->Seek(12);
    TargetStream->Write(ds64, sizeof ds64);
    TargetStream->PatchLE32(AudioStart - 4, 0xFFFFFFFF);
}
