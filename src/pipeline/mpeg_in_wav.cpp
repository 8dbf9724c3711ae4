#include "pipeline/mpeg_in_wav.h"

#include "pipeline/binary_file.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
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

// The samples of one MPEG Layer-3 frame (MPEG-1; MPEG-2 and 2.5 have half).
constexpr int64_t FrameSamples = 1152;

} // namespace

MpegInWavDecoder::MpegInWavDecoder(const WavHeader& Header, BinaryFile& File, WarningSink Warn)
    : Data{File, int64_t(Header.DataOffset),
           int64_t(std::min<uint64_t>(Header.DataSize,
                                      uint64_t(std::max<int64_t>(File.Size() - int64_t(Header.DataOffset), 0))))},
      Sink(std::move(Warn))
{
    Handle = mpg123_new(nullptr, nullptr);
    if (!Handle)
        return;
    mpg123_param(Handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0);
    // Through damage of any length, as ffmpeg and mpg123 --resync-limit -1 do.
    mpg123_param(Handle, MPG123_RESYNC_LIMIT, -1, 0);
    // Whatever rate and channel count the stream has, decode to 16-bit signed.
    mpg123_format_none(Handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(Handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    if (mpg123_replace_reader_handle(Handle, ReadData, SeekData, nullptr) != MPG123_OK
        || mpg123_open_handle(Handle, &Data) != MPG123_OK || mpg123_set_filesize(Handle, off_t(Data.Size)) != MPG123_OK
        || mpg123_getformat(Handle, &FRate, &FChannels, &encoding) != MPG123_OK || FChannels < 1 || FChannels > 2)
        return;
    long encoderDelay = -1;
    mpg123_getstate(Handle, MPG123_ENC_DELAY, &encoderDelay, nullptr);
    // With an encoder tag the length is the tag's; without one, before the first
    // frame is decoded, it is an estimate from the data's size and bit rate.
    const int64_t length = mpg123_length(Handle);
    int64_t end = encoderDelay >= 0 ? length : 0;
    const int64_t fact = Header.FactSamples;
    if (encoderDelay < 0 && fact > UntaggedDelay && (length <= 0 || length <= fact + fact / 8 + 4 * FrameSamples)) {
        Delay = UntaggedDelay;
        end = fact;
    }
    if (end <= 0) {
        // Neither a tag nor a count that fits the data: the frames tell, at the
        // cost of one more pass over them.
        if (mpg123_scan(Handle) != MPG123_OK)
            return;
        const int64_t decoded = mpg123_length(Handle);
        Delay = encoderDelay >= 0 ? 0 : std::min(UntaggedDelay, decoded);
        end = decoded;
    }
    const int64_t limit = std::numeric_limits<int32_t>::max() / (2 * FChannels);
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
    Ended = false;
    PendingSize = 0;
    return mpg123_seek(Handle, off_t(Delay + Position), SEEK_SET) >= 0;
}

int32_t MpegInWavDecoder::Read(uint8_t* Out, int32_t Size)
{
    const size_t frameBytes = 2 * size_t(FChannels);
    const size_t wanted = size_t(std::min<int64_t>(Size / int64_t(frameBytes), Frames - Position)) * frameBytes;
    size_t done = 0;
    while (done < wanted && (PendingSize > 0 || DecodeFrame())) {
        const size_t n = std::min(wanted - done, PendingSize);
        std::copy(Pending, Pending + n, Out + done);
        Pending += n;
        PendingSize -= n;
        done += n;
    }
    if (done == 0 && wanted > 0)
        EndOfStream();
    Position += int64_t(done / frameBytes);
    return int32_t(done);
}

bool MpegInWavDecoder::DecodeFrame()
{
    if (Ended)
        return false;
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int result = mpg123_decode_frame(Handle, &frame, &audio, &bytes);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            return false;
        // libmpg123 would mix or resample frames of another format into the
        // first one's (the first format also comes again after a seek): a
        // change of format ends the audio.
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_frameinfo info{};
        if (result == MPG123_NEW_FORMAT)
            mpg123_getformat(Handle, &rate, &channels, &encoding);
        else if (mpg123_info(Handle, &info) == MPG123_OK)
            rate = info.rate, channels = info.mode == MPG123_M_MONO ? 1 : 2;
        if (rate != FRate || channels != FChannels) {
            Ended = true;
            Warn("The MPEG Layer-3 audio changes format at " + TimeText(Position) + "; the audio ends there");
            return false;
        }
        if (bytes == 0)
            continue;
        // Whole PCM frames: libmpg123 gives whole decoded frames of 16-bit samples.
        Pending = audio;
        PendingSize = bytes / (2 * size_t(FChannels)) * (2 * size_t(FChannels));
        return PendingSize > 0;
    }
}

void MpegInWavDecoder::EndOfStream()
{
    if (std::exchange(Ended, true) || Position >= Frames)
        return;
    Warn("The MPEG Layer-3 data gives " + TimeText(Position) + " of the " + TimeText(Frames)
         + " of audio the file announces; the rest is damaged or missing");
}

void MpegInWavDecoder::Warn(const std::string& Text)
{
    if (Sink)
        Sink(Text);
}

std::string MpegInWavDecoder::TimeText(int64_t Frame) const
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", double(Frame) / double(FRate));
    return text;
}
