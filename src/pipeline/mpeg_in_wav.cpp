#include "pipeline/mpeg_in_wav.h"

#include "pipeline/binary_file.h"

#include <mpg123.h>

#include <algorithm>
#include <limits>

namespace {

using DataReader = MpegInWavDecoder::DataReader;

// libmpg123 reads the "data" chunk only, as a file of its own.
ssize_t ReadData(void* Reader, void* Buffer, size_t Count)
{
    auto* r = static_cast<DataReader*>(Reader);
    size_t wanted = size_t(std::min<int64_t>(int64_t(Count), r->Size - r->Position));
    try {
        if (r->Moved)
            r->File.Seek(r->Start + r->Position);
        r->Moved = false;
        size_t got = wanted > 0 ? r->File.Read(Buffer, wanted) : 0;
        r->Position += int64_t(got);
        return ssize_t(got);
    } catch (...) {
        return -1;
    }
}

off_t SeekData(void* Reader, off_t Offset, int Whence)
{
    auto* r = static_cast<DataReader*>(Reader);
    int64_t base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? r->Position : r->Size;
    int64_t target = base + Offset;
    if (target < 0 || target > r->Size)
        return -1;
    r->Moved = r->Moved || target != r->Position;
    r->Position = target;
    return off_t(target);
}

} // namespace

MpegInWavDecoder::MpegInWavDecoder(const WavHeader& Header, BinaryFile& File)
    : Data{File, Header.DataOffset,
           std::min<int64_t>(Header.DataSize, std::max<int64_t>(File.Size() - Header.DataOffset, 0))}
{
    Handle = mpg123_new(nullptr, nullptr);
    if (!Handle)
        return;
    mpg123_param(Handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Whatever rate and channel count the stream has, decode to 16-bit signed.
    mpg123_format_none(Handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_replace_reader_handle(Handle, ReadData, SeekData, nullptr) != MPG123_OK
        || mpg123_open_handle(Handle, &Data) != MPG123_OK || mpg123_scan(Handle) != MPG123_OK
        || mpg123_getformat(Handle, &FRate, &FChannels, &encoding) != MPG123_OK || FChannels < 1 || FChannels > 2)
        return;
    int64_t decoded = mpg123_length(Handle);
    long encoderDelay = -1;
    mpg123_getstate(Handle, MPG123_ENC_DELAY, &encoderDelay, nullptr);
    int64_t end = decoded;
    if (encoderDelay < 0) {
        Delay = std::min(UntaggedDelay, decoded);
        if (Header.FactSamples > Delay && Header.FactSamples <= decoded)
            end = Header.FactSamples;
    }
    int64_t limit = std::numeric_limits<int32_t>::max() / (2 * FChannels);
    Frames = std::clamp<int64_t>(end - Delay, 0, limit);
    if (Frames > 0 && !SeekToFrame(0))
        Frames = 0;
}

MpegInWavDecoder::~MpegInWavDecoder()
{
    mpg123_delete(Handle);
}

bool MpegInWavDecoder::SeekToFrame(int64_t Frame)
{
    Position = std::clamp<int64_t>(Frame, 0, Frames);
    return mpg123_seek(Handle, off_t(Delay + Position), SEEK_SET) >= 0;
}

int32_t MpegInWavDecoder::Read(uint8_t* Out, int32_t Size)
{
    size_t frameBytes = 2 * size_t(FChannels);
    size_t wanted = size_t(std::min<int64_t>(Size / int64_t(frameBytes), Frames - Position)) * frameBytes;
    size_t done = Decode(Out, wanted);
    if (done == 0 && wanted > 0) {
        std::fill(Out, Out + wanted, uint8_t(0));
        done = wanted;
    }
    Position += int64_t(done / frameBytes);
    return int32_t(done);
}

size_t MpegInWavDecoder::Decode(uint8_t* Out, size_t Wanted)
{
    size_t frameBytes = 2 * size_t(FChannels);
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(Handle, Out, Wanted, &done);
        if (result == MPG123_NEW_FORMAT && done == 0) {
            // The stream's first format comes again after a seek; another one
            // mid-way would change the PCM's layout, so the audio ends there.
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(Handle, &rate, &channels, &encoding);
            if (rate != FRate || channels != FChannels)
                return 0;
            continue;
        }
        return done / frameBytes * frameBytes;
    }
}
