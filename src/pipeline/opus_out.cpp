#include "pipeline/opus_out.h"

#include "pipeline/pipeline_exception.h"

#include <opus/opusenc.h>

#include <bit>
#include <string>

static_assert(std::endian::native == std::endian::little, "PCM blocks are read as native 16-bit samples");

struct OpusCallbacks {
    static int Write(void* Out, const unsigned char* Page, opus_int32 Length)
    {
        return static_cast<TOpusOut*>(Out)->WritePage(Page, Length) ? 0 : 1;
    }
    // The file is the writer's: it closes it after the run.
    static int Close(void*) { return 0; }
};

void TOpusOut::OpusDelete::operator()(OggOpusEnc* Encoder) const
{
    ope_encoder_destroy(Encoder);
}

TOpusOut::TOpusOut(QObject* Owner) : TACSFileOut(Owner) {}

TOpusOut::~TOpusOut()
{
    ShutDownWorker();
}

bool TOpusOut::WritePage(const unsigned char* Page, int32_t Length)
{
    if (FileError)
        return false;
    try {
        TargetStream->Write(Page, size_t(Length));
        return true;
    } catch (...) {
        FileError = std::current_exception();
        return false;
    }
}

void TOpusOut::Fail(const char* What, int Result)
{
    if (FileError)
        std::rethrow_exception(FileError);
    throw EACSException(std::string(What) + " (" + ope_strerror(Result) + ")");
}

void TOpusOut::BeginFile()
{
    TACSInput* input = Input();
    Channels = input->ChannelCount();
    if (input->SampleBits() != 16 || Channels < 1 || Channels > 2)
        throw EACSException("The Opus writer takes 16-bit mono or stereo PCM only");
    if (BitRateKbps < MinBitRateKbps || BitRateKbps > MaxBitRateKbps)
        throw EACSException("The Opus bit rate is " + std::to_string(MinBitRateKbps) + " to "
                            + std::to_string(MaxBitRateKbps) + " kbps");
    FileError = nullptr;
    Block.Begin(BlockBufferSize, size_t(2 * Channels));
    const OpusEncCallbacks callbacks{OpusCallbacks::Write, OpusCallbacks::Close};
    // The encoder keeps its own copy of the comments (the vendor string only).
    const std::unique_ptr<OggOpusComments, void (*)(OggOpusComments*)> comments(ope_comments_create(),
                                                                                ope_comments_destroy);
    if (!comments)
        throw EACSException("The Opus encoder could not be created");
    int error = OPE_OK;
    Encoder.reset(
        ope_encoder_create_callbacks(&callbacks, this, comments.get(), input->SamplesPerSecond(), Channels, 0, &error));
    if (!Encoder)
        Fail("The Opus encoder does not accept these settings", error);
    error = ope_encoder_ctl(Encoder.get(), OPUS_SET_BITRATE(BitRateKbps * 1000));
    if (error != OPE_OK) {
        Encoder.reset();
        Fail("The Opus encoder does not accept this bit rate", error);
    }
    // libopusenc 0.2.1 leaves two fields unset that its drain reads, and then may stop
    // encoding before the end of the stream and abort: the frame duration (set here to its
    // default) and the stream's end (set by a first write, of no samples, which also sends
    // the headers before any audio).
    error = ope_encoder_ctl(Encoder.get(), OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
    if (error == OPE_OK)
        error = ope_encoder_write(Encoder.get(), reinterpret_cast<const opus_int16*>(Block.Data()), 0);
    if (error != OPE_OK) {
        Encoder.reset();
        Fail("The Opus headers could not be written", error);
    }
}

bool TOpusOut::WriteStep(bool StopRequested)
{
    if (!OutputEnabled)
        return true;
    if (StopRequested)
        return false;
    return Block.Step([this](uint8_t* Buffer, int32_t Size) { return ReadFromInput(Buffer, Size); },
                      [this](const uint8_t* Frames, size_t Count) {
                          const int result =
                              ope_encoder_write(Encoder.get(), reinterpret_cast<const opus_int16*>(Frames), int(Count));
                          if (result != OPE_OK)
                              Fail("Opus encoding failed", result);
                      });
}

void TOpusOut::EndFile()
{
    struct Release {
        TOpusOut& Out;
        ~Release()
        {
            Out.Encoder.reset();
            Out.Block.End();
        }
    } release{*this};
    // Encodes what is buffered and writes the last page, marked as the end of the stream.
    const int result = ope_encoder_drain(Encoder.get());
    if (result != OPE_OK)
        Fail("Opus encoding failed", result);
}
