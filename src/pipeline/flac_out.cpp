/*
 * Writes a FLAC file through libFLAC. BeginFile checks the input's format, creates the encoder and
 * registers the static callbacks, with this object as their client data. Each WriteStep has Block
 * gather whole frames from Input, unpacks their little-endian samples into 32-bit integers and
 * hands them to the encoder. EndFile finishes the stream and frees the encoder, Block and the
 * sample buffer. The callbacks do their file work through OnFile, which stores any exception
 * instead of letting it pass through libFLAC. Fail later raises that stored error to the caller.
 */
#include "pipeline/flac_out.h"

#include "pipeline/pipeline_exception.h"

#include <FLAC/stream_encoder.h>

#include <string>

struct FlacCallbacks {
    static FLAC__StreamEncoderWriteStatus Write(const FLAC__StreamEncoder*, const FLAC__byte Buffer[], size_t Bytes,
                                                uint32_t, uint32_t, void* Out)
    {
        // A failed write returns the fatal status, so the encoder call that caused it reports
        // failure, and Fail then raises the stored file error.
        return static_cast<TFlacOut*>(Out)->OnFile([&](BinaryFile& File) { File.Write(Buffer, Bytes); })
                   ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                   : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }

    static FLAC__StreamEncoderSeekStatus Seek(const FLAC__StreamEncoder*, FLAC__uint64 Offset, void* Out)
    {
        return static_cast<TFlacOut*>(Out)->OnFile([&](BinaryFile& File) { File.Seek(int64_t(Offset)); })
                   ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                   : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder*, FLAC__uint64* Offset, void* Out)
    {
        return static_cast<TFlacOut*>(Out)->OnFile([&](BinaryFile& File) { *Offset = FLAC__uint64(File.Position()); })
                   ? FLAC__STREAM_ENCODER_TELL_STATUS_OK
                   : FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    }
};

struct TFlacOut::EncoderHandle {
    // This is null when libFLAC cannot allocate an encoder, and BeginFile checks for that. The
    // destructor deletes only an encoder that exists.
    FLAC__StreamEncoder* const Encoder = FLAC__stream_encoder_new();
    ~EncoderHandle()
    {
        if (Encoder)
            FLAC__stream_encoder_delete(Encoder);
    }
};

TFlacOut::TFlacOut(QObject* Owner) : TACSFileOut(Owner) {}

TFlacOut::~TFlacOut()
{
    ShutDownWorker();
}

bool TFlacOut::OnFile(const std::function<void(BinaryFile&)>& Action)
{
    // Once an action has failed, later ones are skipped, so the first error is the one kept and
    // reported.
    if (FileError)
        return false;
    try {
        Action(*TargetStream);
        return true;
    } catch (...) {
        FileError = std::current_exception();
        return false;
    }
}

void TFlacOut::Fail(const char* What)
{
    // The file's own error takes precedence, because it is the cause of any encoder failure that
    // followed it.
    if (FileError)
        std::rethrow_exception(FileError);
    throw EACSException(std::string(What) + " ("
                        + FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(Encoder->Encoder)] + ")");
}

void TFlacOut::BeginFile()
{
    TACSInput* input = Input();
    const int bits = input->SampleBits();
    Channels = input->ChannelCount();
    // Only 16 or 24 bits are accepted, so BytesPerSample below is 2 or 3, and the unpacking in
    // WriteStep handles only these two widths.
    if ((bits != 16 && bits != 24) || Channels < 1 || Channels > 8)
        throw EACSException("The FLAC writer takes 16- or 24-bit PCM of one to eight channels only");
    if (CompressionLevel < MinCompression || CompressionLevel > MaxCompression)
        throw EACSException("The FLAC compression level is 0 to 8");
    BytesPerSample = bits / 8;
    // An error left over from an earlier run would otherwise make every callback of this run fail.
    FileError = nullptr;
    Block.Begin(BlockBufferSize, size_t(BytesPerSample * Channels));
    // At 2 bytes a sample, BlockBufferSize bytes (49152) hold at most 24576 samples; at 3 bytes
    // they hold fewer.
    Samples.resize(BlockBufferSize / 2);
    Encoder = std::make_unique<EncoderHandle>();
    FLAC__StreamEncoder* encoder = Encoder->Encoder;
    if (!encoder) {
        Encoder.reset();
        throw EACSException("The FLAC encoder could not be created");
    }
    FLAC__stream_encoder_set_channels(encoder, unsigned(Channels));
    FLAC__stream_encoder_set_bits_per_sample(encoder, unsigned(bits));
    FLAC__stream_encoder_set_sample_rate(encoder, unsigned(input->SamplesPerSecond()));
    FLAC__stream_encoder_set_compression_level(encoder, unsigned(CompressionLevel));
    // For example, 1,764,000 bytes of 16-bit stereo give an estimate of 441,000 samples. An
    // unknown total (-1) or 0 sets no estimate.
    if (input->TotalBytes() > 0)
        FLAC__stream_encoder_set_total_samples_estimate(encoder, FLAC__uint64(input->TotalBytes())
                                                                     / FLAC__uint64(BytesPerSample * Channels));
    // With seek and tell, the encoder goes back at the end to complete the stream information.
    if (FLAC__stream_encoder_init_stream(encoder, FlacCallbacks::Write, FlacCallbacks::Seek, FlacCallbacks::Tell,
                                         nullptr, this)
        != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // Fail always throws, so the half-set-up encoder is released before the error leaves
        // BeginFile.
        try {
            Fail("The FLAC encoder does not accept these settings");
        } catch (...) {
            Encoder.reset();
            throw;
        }
    }
}

bool TFlacOut::WriteStep(bool StopRequested)
{
    // With output disabled, the step reports success without reading from Input or writing
    // anything.
    if (!OutputEnabled)
        return true;
    if (StopRequested)
        return false;
    return Block.Step(
        [this](uint8_t* Buffer, int32_t Size) { return ReadFromInput(Buffer, Size); },
        [this](const uint8_t* p, size_t Frames) {
            const size_t samples = Frames * size_t(Channels);
            if (BytesPerSample == 2) {
                for (size_t i = 0; i < samples; ++i, p += 2)
                    Samples[i] = int16_t(uint16_t(p[0] | p[1] << 8));
            } else {
                for (size_t i = 0; i < samples; ++i, p += 3)
                    Samples[i] = int32_t(uint32_t(p[0] << 8 | p[1] << 16 | p[2] << 24)) >> 8;
            }
            if (!FLAC__stream_encoder_process_interleaved(Encoder->Encoder, Samples.data(), unsigned(Frames)))
                Fail("FLAC encoding failed");
        });
}

void TFlacOut::EndFile()
{
    struct Release {
        TFlacOut& Out;
        ~Release()
        {
            // The destructor also runs when Fail throws, so the encoder, Block and Samples are
            // released whether or not finishing succeeds. Assigning {} frees the vector's storage
            // as well.
            Out.Encoder.reset();
            Out.Block.End();
            Out.Samples = {};
        }
    } release{*this};
    // Writes the last frame and completes the stream information.
    if (!FLAC__stream_encoder_finish(Encoder->Encoder))
        Fail("FLAC encoding failed");
}
