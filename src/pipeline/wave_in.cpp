/*
 * Reads a WAV file's audio and delivers it as PCM in blocks. OpenFile scans the header, records
 * the stored format and hands the rest of the opening to OpenPcm, OpenAdpcm or OpenMpeg by kind.
 * ReadAudio serves bytes from Block, and Refill fills it through ReadBlock, which either reads PCM
 * directly (converting floating-point and companded samples) or asks the ADPCM or MPEG decoder.
 * UnreadableReason, ChannelMask and SeekToSample hold SourceMutex around OpenSource and
 * CloseSource. Warnings come from the MPEG decoder's callback and are shared under WarningsMutex.
 */
#include "pipeline/wave_in.h"

#include "common/little_endian.h"
#include "pipeline/pipeline_exception.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

TWaveIn::TWaveIn(QObject* Owner) : TACSFileIn(Owner) {}

TWaveIn::~TWaveIn()
{
    NotifyRemoval();
}

namespace {

// Why a header's layout cannot be read, whatever the kind, or empty.
std::string LayoutProblem(const WavHeader& Header)
{
    if (Header.Channels == 0)
        return "The WAV file has no channels";
    // The rate later becomes an int (StoredRate), so rates above 2147483647 Hz are refused, as is
    // 0.
    if (Header.SampleRate == 0 || Header.SampleRate > uint32_t(std::numeric_limits<int32_t>::max()))
        return "The WAV file's sample rate of " + std::to_string(Header.SampleRate) + " Hz is not valid";
    return {};
}

// The bytes of one stored sample of a PCM header, 0 when they are not read. A
// depth that is not a multiple of 8 (12-bit PCM) fills whole bytes.
int StoredSampleBytes(const WavHeader& Header)
{
    switch (Header.Encoding) {
    case PcmEncoding::Integer:
        // Depths of 1 to 32 bits round up to whole bytes: 12 bits gives (12+7)/8 = 2, and 24 bits
        // gives 3.
        return Header.BitsPerSample >= 1 && Header.BitsPerSample <= 32 ? (Header.BitsPerSample + 7) / 8 : 0;
    case PcmEncoding::Float:
        return Header.BitsPerSample == 32 || Header.BitsPerSample == 64 ? Header.BitsPerSample / 8 : 0;
    case PcmEncoding::ALaw:
    case PcmEncoding::MuLaw:
        return Header.BitsPerSample == 8 ? 1 : 0;
    }
    return 0;
}

// The bytes of one sample as delivered: floating point as 32-bit integers, the
// companded codes as 16-bit.
int DeliveredSampleBytes(const WavHeader& Header, int Stored)
{
    switch (Header.Encoding) {
    case PcmEncoding::Integer:
        return Stored;
    case PcmEncoding::Float:
        return 4;
    case PcmEncoding::ALaw:
    case PcmEncoding::MuLaw:
        return 2;
    }
    return Stored;
}

std::string PcmFormatProblem(const WavHeader& Header, int Stored)
{
    // A stored size of 0 means the depth is not read; the message names the floating-point or
    // companded kind, or neither for integer PCM.
    if (Stored == 0) {
        const char* kind = Header.Encoding == PcmEncoding::Float     ? " floating-point"
                           : Header.Encoding == PcmEncoding::Integer ? ""
                                                                     : " companded";
        return "The WAV file's" + std::string(kind) + " samples of " + std::to_string(Header.BitsPerSample)
               + " bits are not supported";
    }
    // Every frame must hold exactly one stored sample per channel: 2 channels of 24-bit samples
    // need a block align of 6.
    if (Header.BlockSize != Header.Channels * Stored)
        return "The WAV file's block align of " + std::to_string(Header.BlockSize) + " bytes does not fit "
               + std::to_string(Header.Channels) + " channels of " + std::to_string(Header.BitsPerSample) + " bits";
    return {};
}

// G.711 expansion to 16-bit linear samples.
int16_t ALawSample(uint8_t Code)
{
    // Code 0xD5 becomes 0x80, so segment 0 gives magnitude 0+8, and the set sign bit keeps it
    // positive: +8.
    Code ^= 0x55;
    int magnitude = (Code & 0x0F) << 4;
    int segment = (Code & 0x70) >> 4;
    magnitude = segment == 0 ? magnitude + 8 : ((magnitude + 0x108) << (segment - 1));
    return static_cast<int16_t>(Code & 0x80 ? magnitude : -magnitude);
}

int16_t MuLawSample(uint8_t Code)
{
    // Codes are stored inverted: 0xFF becomes 0x00, magnitude 0x84, and with the sign bit clear
    // 0x84-0x84 = 0, silence.
    Code = uint8_t(~Code);
    int magnitude = (((Code & 0x0F) << 3) + 0x84) << ((Code & 0x70) >> 4);
    return static_cast<int16_t>(Code & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

// Full scale is 1.0; beyond it the sample clips, and what is not a number is silence.
int32_t FloatSample(double Value)
{
    if (std::isnan(Value))
        return 0;
    // 1.0 scales to 2147483648 and clamps to 2147483647; -1.0 gives -2147483648 exactly.
    double scaled = std::round(Value * 2147483648.0);
    return static_cast<int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0));
}

// Converts Count stored samples of Header's encoding into delivered ones.
void ConvertSamples(const WavHeader& Header, const uint8_t* In, size_t Count, uint8_t* Out)
{
    for (size_t i = 0; i < Count; ++i) {
        switch (Header.Encoding) {
        // Integer samples never reach this function, because OpenPcm leaves Stored empty for them
        // and ReadPcm then reads them straight into the block.
        case PcmEncoding::Integer:
            break;
        case PcmEncoding::Float: {
            double value = 0;
            if (Header.BitsPerSample == 32) {
                float f;
                uint32_t bits = GetLE32(In + 4 * i);
                std::memcpy(&f, &bits, 4);
                value = f;
            } else {
                uint64_t bits = GetLE64(In + 8 * i);
                std::memcpy(&value, &bits, 8);
            }
            PutLE32(Out + 4 * i, uint32_t(FloatSample(value)));
            break;
        }
        case PcmEncoding::ALaw:
            PutLE16(Out + 2 * i, uint16_t(ALawSample(In[i])));
            break;
        case PcmEncoding::MuLaw:
            PutLE16(Out + 2 * i, uint16_t(MuLawSample(In[i])));
            break;
        }
    }
}

} // namespace

std::string TWaveIn::UnreadableReason()
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    std::string reason;
    // A format tag of 0 means the scan found no "fmt " at all; a refused codec keeps its tag. Tag
    // 85 with wtUnsupported is MPEG data that OpenMpeg found unusable.
    if (Header.Kind == wtUnsupported && Header.FormatTag == 0)
        reason = "The file holds no WAV audio that this program finds";
    else if (Header.Kind == wtUnsupported && Header.FormatTag == 85)
        reason = "The WAV file's MPEG Layer-3 data holds no audio that can be decoded";
    else if (Header.Kind == wtUnsupported)
        reason = "The WAV file holds " + CodecName(Header.FormatTag) + " audio, which this program does not read";
    CloseSource();
    return reason;
}

uint32_t TWaveIn::ChannelMask()
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    const uint32_t mask = Header.ChannelMask;
    CloseSource();
    return mask;
}

std::vector<std::string> TWaveIn::Warnings() const
{
    std::lock_guard lock(WarningsMutex);
    return FWarnings;
}

void TWaveIn::OpenFile()
{
    auto file = std::make_unique<BinaryFile>(FileName(), BinaryFile::Mode::Read);
    const int64_t fileSize = file->Size();
    WavFileSource source(*file);
    Header = ScanWavHeader(source, WavScanPurpose::Reading);
    FDataOffset = static_cast<int64_t>(Header.DataOffset);
    StoredBits = Header.BitsPerSample;
    StoredChannels = Header.Channels;
    // Clamped so that an oversized rate fits the int; LayoutProblem then refuses it.
    StoredRate = static_cast<int>(std::min<uint32_t>(Header.SampleRate, std::numeric_limits<int32_t>::max()));
    DataBytes = 0;
    FSampleCount = 0;
    FormatProblem.clear();
    {
        std::lock_guard lock(WarningsMutex);
        FWarnings.clear();
    }
    // MPEG audio has the format of its frames, whatever the header says.
    if (Header.Kind != wtUnsupported && Header.Kind != wtACM)
        FormatProblem = LayoutProblem(Header);
    if (FormatProblem.empty()) {
        if (Header.Kind == wtPCM)
            OpenPcm(fileSize);
        if (Header.Kind == wtDVIADPCM || Header.Kind == wtMSADPCM)
            OpenAdpcm(*file);
        if (Header.Kind == wtACM)
            OpenMpeg(*file);
    }
    SourceStream = std::move(file);
}

void TWaveIn::OpenPcm(int64_t FileSize)
{
    Stored.clear();
    FileSampleBytes = StoredSampleBytes(Header);
    FormatProblem = PcmFormatProblem(Header, FileSampleBytes);
    if (!FormatProblem.empty())
        return;
    // The samples are delivered in their containers, which is what consumers
    // count in: 12-bit PCM is 16-bit PCM whose low bits are 0.
    const int delivered = DeliveredSampleBytes(Header, FileSampleBytes);
    StoredBits = delivered * 8;
    // The size of one stored frame, by which the held or announced byte count is divided into
    // whole frames.
    const int64_t storedFrame = int64_t(FileSampleBytes) * Header.Channels;
    // A WAV streamed to a pipe announces 0xFFFFFFFF or 0, and a cut one more than
    // it holds: either way the audio is what the file holds, in whole frames.
    const int64_t held = std::max<int64_t>(FileSize - FDataOffset, 0);
    const bool announced = Header.DataSize != 0xFFFFFFFF && Header.DataSize != 0 && Header.DataSize <= uint64_t(held);
    // For example, 16-bit stereo with 1003 bytes held and a size of 0xFFFFFFFF gives 1003/4 = 250
    // frames, so DataBytes is 1000.
    const int64_t frames = (announced ? int64_t(Header.DataSize) : held) / storedFrame;
    DataBytes = frames * delivered * Header.Channels;
    FSampleCount = static_cast<int32_t>(std::min<int64_t>(frames, std::numeric_limits<int32_t>::max()));
    if (delivered != FileSampleBytes || Header.Encoding != PcmEncoding::Integer)
        Stored.resize(size_t(BlockBufferSize / delivered) * size_t(FileSampleBytes));
}

void TWaveIn::OpenAdpcm(BinaryFile& File)
{
    Adpcm.emplace(Header, File);
    StoredBits = 16;
    FSampleCount = static_cast<int32_t>(Adpcm->SampleCount());
    // Decoded ADPCM is 16-bit, so each sample frame is 2 bytes per channel.
    DataBytes = int64_t(FSampleCount) * 2 * StoredChannels;
}

void TWaveIn::OpenMpeg(BinaryFile& File)
{
    Mpeg.emplace(Header, File, [this](const std::string& Text) {
        std::lock_guard lock(WarningsMutex);
        FWarnings.push_back(Text);
    });
    // Data that cannot be decoded is no audio, as for any kind that is not read.
    if (!Mpeg->Usable()) {
        Mpeg.reset();
        // Marking the kind wtUnsupported makes SeekToSample refuse and lets UnreadableReason
        // report the undecodable MPEG data by its tag.
        Header.Kind = wtUnsupported;
        return;
    }
    StoredBits = 16;
    StoredChannels = Mpeg->Channels();
    StoredRate = Mpeg->Rate();
    FSampleCount = static_cast<int32_t>(Mpeg->SampleCount());
    DataBytes = int64_t(FSampleCount) * 2 * StoredChannels;
}

void TWaveIn::CloseFile()
{
    // The decoders read the file: they go first.
    Adpcm.reset();
    Mpeg.reset();
    SourceStream.reset();
}

bool TWaveIn::SeekToSample(int32_t SampleNumber)
{
    std::lock_guard lock(SourceMutex);
    OpenSource();
    // A file without readable audio cannot seek; false tells the caller so.
    if (Header.Kind == wtUnsupported) {
        CloseSource();
        return false;
    }
    if (Adpcm)
        Adpcm->SeekToFrame(*SourceStream, SampleNumber);
    else if (Mpeg)
        Mpeg->SeekToFrame(SampleNumber);
    else
        SourceStream->Seek(int64_t(SampleNumber) * FileSampleBytes * StoredChannels + FDataOffset);
    CloseSource();
    return true;
}

int32_t TWaveIn::ReadAudio(void* Buffer, int32_t BufferSize)
{
    if (!FReading)
        throw EACSException("The Stream is not opened");
    // Once the block is used up (BufferNext has reached BufferLast), it is refilled; a failed
    // refill ends the data with 0.
    if (BufferNext >= BufferLast && !Refill())
        return 0;
    int32_t count = HandOut(Block.data(), Buffer, BufferSize);
    FBytesDelivered += count;
    return count;
}

bool TWaveIn::Refill()
{
    BufferNext = 0;
    BufferLast = 0;
    int32_t count = ReadBlock();
    // When looping, an empty read restarts the cycle with EndReading and BeginReading and tries
    // once more; a second empty read still ends the data.
    if (count <= 0 && Loop()) {
        EndReading();
        BeginReading();
        count = ReadBlock();
    }
    BufferLast = std::max(count, 0);
    return BufferLast > 0;
}

int32_t TWaveIn::ReadBlock()
{
    // At most one block, and never more than is left of the cycle's byte count.
    const int64_t left = std::min<int64_t>(BlockBufferSize, CycleBytes - CycleBytesRead);
    if (left <= 0)
        return 0;
    const int32_t wanted = static_cast<int32_t>(left);
    int32_t got = 0;
    switch (Header.Kind) {
    case wtPCM:
        got = ReadPcm(wanted);
        break;
    case wtDVIADPCM:
    case wtMSADPCM:
        // The frames of the last block beyond the file's sample count are not audio.
        got = std::min(Adpcm->DecodeNext(*SourceStream, Block.data()), wanted);
        break;
    case wtACM:
        got = Mpeg->Read(Block.data(), wanted);
        break;
    case wtUnsupported:
        break;
    }
    // A negative count from a decoder does not move the cycle's progress backwards.
    CycleBytesRead += std::max(got, 0);
    return got;
}

int32_t TWaveIn::ReadPcm(int32_t Wanted)
{
    // With no conversion buffer the samples are delivered as stored, so they are read straight
    // into the block.
    if (Stored.empty())
        return static_cast<int32_t>(SourceStream->Read(Block.data(), static_cast<size_t>(Wanted)));
    const size_t delivered = size_t(StoredBits / 8);
    // The count is limited by the space in the block and in Stored: 64-bit floats with 16384 bytes
    // wanted give min(4096, 4096) samples.
    const size_t samples = std::min(size_t(Wanted) / delivered, Stored.size() / size_t(FileSampleBytes));
    // A partial sample at the end of the file is dropped by the division to whole samples.
    const size_t got = SourceStream->Read(Stored.data(), samples * size_t(FileSampleBytes)) / size_t(FileSampleBytes);
    ConvertSamples(Header, Stored.data(), got, Block.data());
    return static_cast<int32_t>(got * delivered);
}
