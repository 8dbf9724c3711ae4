#include "pipeline/mpeg_in_wav.h"

#include "pipeline/binary_file.h"

#include <mpg123.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

struct HandleDeleter {
    void operator()(mpg123_handle* Handle) const { mpg123_delete(Handle); }
};
using Mpg123 = std::unique_ptr<mpg123_handle, HandleDeleter>;

Mpg123 NewDecoder()
{
    Mpg123 handle(mpg123_new(nullptr, nullptr));
    if (!handle)
        return handle;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Whatever rate and channel count the stream has, decode to 16-bit signed.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(handle.get()) != MPG123_OK)
        handle.reset();
    return handle;
}

// Sizes of the delivered PCM stay within 32 bits.
constexpr size_t MaxPcmBytes = std::numeric_limits<int32_t>::max() / 4 * 4;

class Decoding {
public:
    explicit Decoding(MpegPcm& Pcm) : Pcm(Pcm), Handle(NewDecoder()) {}

    // Feeds Size bytes and takes what they decode to; false once the stream cannot go on.
    bool Feed(const uint8_t* Data, size_t Size)
    {
        if (!Handle || mpg123_feed(Handle.get(), Data, Size) != MPG123_OK)
            return false;
        return Drain();
    }

    // Trims the delay when the stream did not say it; false when nothing was decoded.
    bool Finish(uint32_t FactSamples)
    {
        if (!Handle || Pcm.Channels == 0)
            return false;
        long encoderDelay = -1;
        mpg123_getstate(Handle.get(), MPG123_ENC_DELAY, &encoderDelay, nullptr);
        if (encoderDelay < 0) {
            size_t frameBytes = 2 * size_t(Pcm.Channels);
            int64_t frames = int64_t(Pcm.Data.size() / frameBytes);
            int64_t start = std::min(UntaggedMpegDelay, frames);
            int64_t end = FactSamples > start && FactSamples <= frames ? int64_t(FactSamples) : frames;
            Pcm.Data.resize(size_t(end) * frameBytes);
            Pcm.Data.erase(Pcm.Data.begin(), Pcm.Data.begin() + start * int64_t(frameBytes));
        }
        return !Pcm.Data.empty();
    }

private:
    bool Drain()
    {
        unsigned char buffer[32768];
        for (;;) {
            size_t done = 0;
            int result = mpg123_read(Handle.get(), buffer, sizeof buffer, &done);
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_getformat(Handle.get(), &rate, &channels, &encoding);
                // One format for the whole file: a stream that changes it mid-way ends there.
                if (Pcm.Channels != 0 && (Pcm.Channels != channels || Pcm.Rate != rate))
                    return false;
                Pcm.Channels = channels;
                Pcm.Rate = int(rate);
                continue;
            }
            if (Pcm.Data.size() + done > MaxPcmBytes)
                return false;
            Pcm.Data.insert(Pcm.Data.end(), buffer, buffer + done);
            if (result == MPG123_NEED_MORE || result == MPG123_DONE)
                return true;
            if (result != MPG123_OK)
                return false;
        }
    }

    MpegPcm& Pcm;
    Mpg123 Handle;
};

} // namespace

bool DecodeMpegAudio(const uint8_t* Data, size_t Size, uint32_t FactSamples, MpegPcm& Pcm)
{
    Pcm = {};
    Decoding decoding(Pcm);
    decoding.Feed(Data, Size);
    return decoding.Finish(FactSamples);
}

bool DecodeMpegInWav(const WavHeader& Header, BinaryFile& File, MpegPcm& Pcm)
{
    Pcm = {};
    Decoding decoding(Pcm);
    int64_t left = std::min<int64_t>(Header.DataSize, std::max<int64_t>(File.Size() - Header.DataOffset, 0));
    std::vector<uint8_t> chunk(65536);
    while (left > 0) {
        size_t got = File.Read(chunk.data(), size_t(std::min<int64_t>(left, int64_t(chunk.size()))));
        if (got == 0 || !decoding.Feed(chunk.data(), got))
            break;
        left -= int64_t(got);
    }
    return decoding.Finish(Header.FactSamples);
}
