// TWaveIn over IMA ADPCM, Microsoft ADPCM and MPEG Layer-3 WAV files: files
// that sox and ffmpeg wrote, compared with those programs' own decodes
// (data/README.md), and hand-made blocks for the layouts and bounds.
#include "test_support.h"

#include "pipeline/mpeg_in_wav.h"
#include "pipeline/pipeline_exception.h"
#include "pipeline/wave_in.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

QString DataFile(const char* Name)
{
    return QStringLiteral(PIPELINE_TEST_DATA "/") + QString::fromLatin1(Name);
}

std::vector<int16_t> RawSamples(const char* Name)
{
    return SamplesOf(ReadBytes(DataFile(Name)));
}

// Every byte a reader delivers, asked for in pieces of Ask bytes.
Bytes ReadAll(TWaveIn& In, int32_t Ask = 7000)
{
    Bytes block(static_cast<size_t>(Ask));
    Bytes out;
    while (int32_t n = In.ReadAudio(block.data(), Ask))
        out.insert(out.end(), block.begin(), block.begin() + n);
    return out;
}

std::vector<int16_t> Decode(const QString& Path, int32_t Start = 0, int32_t End = -1)
{
    TWaveIn in;
    in.SetFileName(Path);
    in.SetStartSample(Start);
    in.SetEndSample(End);
    in.BeginReading();
    Bytes pcm = ReadAll(in);
    EXPECT_EQ(int64_t(pcm.size()), in.TotalBytes()) << "delivers what it announced";
    in.EndReading();
    return SamplesOf(pcm);
}

int MaxDifference(const std::vector<int16_t>& A, const std::vector<int16_t>& B)
{
    int worst = 0;
    for (size_t i = 0; i < std::min(A.size(), B.size()); ++i)
        worst = std::max(worst, std::abs(A[i] - B[i]));
    return worst;
}

// The lag (in frames, within +-Range) at which B best matches A, on channel 0.
int BestLag(const std::vector<int16_t>& A, const std::vector<int16_t>& B, int Channels, int Range)
{
    int best = 0;
    double bestScore = -1e300;
    size_t frames = std::min(A.size(), B.size()) / size_t(Channels);
    for (int lag = -Range; lag <= Range; ++lag) {
        double score = 0;
        for (size_t i = size_t(Range); i + size_t(Range) < frames; ++i)
            score += double(A[i * size_t(Channels)]) * B[(i + size_t(lag)) * size_t(Channels)];
        if (score > bestScore)
            bestScore = score, best = lag;
    }
    return best;
}

struct PeerFile {
    const char* Wav;
    const char* PeerDecode;
    TWavType Kind;
    int Channels;
    int32_t Frames;
    // Frames of the peer's decode before ours begins (a decoder's start delay).
    int32_t PeerOffset;
    int Tolerance;
};

void PrintTo(const PeerFile& F, std::ostream* Os)
{
    *Os << F.Wav << " against " << F.PeerDecode;
}

class PeerFiles : public testing::TestWithParam<PeerFile> {};

} // namespace

// sox and ffmpeg decode whole blocks; the reader ends at the "fact" count.
// Where a peer decodes with the standard rules (sox for IMA ADPCM, ffmpeg for
// Microsoft ADPCM) the samples agree exactly; ffmpeg's IMA ADPCM rule and sox's
// Microsoft ADPCM prediction round differently, and the difference drifts
// within a block. The MPEG decoders differ by float rounding.
INSTANTIATE_TEST_SUITE_P(
    Decoders, PeerFiles,
    testing::Values(PeerFile{"ima_sox_mono.wav", "ima_sox_mono.raw", wtDVIADPCM, 1, 5512, 0, 0},
                    PeerFile{"ima_ffmpeg_stereo.wav", "ima_ffmpeg_stereo.sox.raw", wtDVIADPCM, 2, 6102, 0, 0},
                    PeerFile{"ima_ffmpeg_stereo.wav", "ima_ffmpeg_stereo.raw", wtDVIADPCM, 2, 6102, 0, 32},
                    PeerFile{"ms_sox_stereo.wav", "ms_sox_stereo.ffmpeg.raw", wtMSADPCM, 2, 5512, 0, 0},
                    PeerFile{"ms_sox_stereo.wav", "ms_sox_stereo.raw", wtMSADPCM, 2, 5512, 0, 80},
                    PeerFile{"ms_ffmpeg_mono.wav", "ms_ffmpeg_mono.raw", wtMSADPCM, 1, 6108, 0, 0},
                    PeerFile{"mp3_ffmpeg_stereo.wav", "mp3_ffmpeg_stereo.raw", wtACM, 2, 5512,
                             int32_t(MpegInWavDecoder::UntaggedDelay), 4}));

TEST_P(PeerFiles, MatchesThePeersDecode)
{
    const PeerFile& f = GetParam();
    TWaveIn in;
    in.SetFileName(DataFile(f.Wav));
    EXPECT_EQ(in.SampleBits(), 16);
    EXPECT_EQ(in.ChannelCount(), f.Channels);
    EXPECT_EQ(in.SamplesPerSecond(), 22050);
    EXPECT_EQ(in.SampleCount(), f.Frames);
    EXPECT_EQ(in.DurationSeconds(), 0);
    in.BeginReading();
    EXPECT_EQ(in.WaveKind(), f.Kind);
    EXPECT_EQ(in.TotalBytes(), f.Frames * 2 * f.Channels);
    std::vector<int16_t> ours = SamplesOf(ReadAll(in));
    in.EndReading();
    ASSERT_EQ(ours.size(), size_t(f.Frames) * size_t(f.Channels));
    std::vector<int16_t> peer = RawSamples(f.PeerDecode);
    ASSERT_GE(peer.size(), ours.size() + size_t(f.PeerOffset) * size_t(f.Channels));
    peer.erase(peer.begin(), peer.begin() + f.PeerOffset * f.Channels);
    EXPECT_LE(MaxDifference(ours, peer), f.Tolerance);
    EXPECT_GT(Rms(ours), 3000.0) << "real audio, not silence";
}

TEST(MpegInWav, LinesUpWithTheOriginalWithAndWithoutAnEncoderTag)
{
    struct Case {
        const char* Wav;
        const char* Original;
        int Channels;
    };
    for (Case c :
         {Case{"mp3_ffmpeg_stereo.wav", "src_stereo.wav", 2}, Case{"mp3_lame_tagged_mono.wav", "src_mono.wav", 1}}) {
        SCOPED_TRACE(c.Wav);
        std::vector<int16_t> ours = Decode(DataFile(c.Wav));
        std::vector<int16_t> original = Decode(DataFile(c.Original));
        EXPECT_EQ(ours.size(), original.size()) << "the delay and the padding are gone";
        EXPECT_EQ(BestLag(original, ours, c.Channels, 1200), 0);
        // Lossy, but close: the error is well below the signal.
        std::vector<int16_t> error(ours.size());
        for (size_t i = 0; i < std::min(ours.size(), original.size()); ++i)
            error[i] = int16_t(std::clamp(ours[i] - original[i], -32768, 32767));
        EXPECT_LT(Rms(error), Rms(original) / 10);
    }
}

namespace {

// A copy of a data file with bytes of its "data" chunk replaced by Patch at
// Offset (from the first data byte).
QString PatchedCopy(const QTemporaryDir& Dir, const char* Name, size_t Offset, const Bytes& Patch)
{
    Bytes file = ReadBytes(DataFile(Name));
    const size_t data =
        size_t(std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1) - file.begin()) + 8;
    std::copy(Patch.begin(), Patch.end(), file.begin() + int64_t(data + Offset));
    QString path = Dir.filePath(QStringLiteral("patched_") + QString::fromLatin1(Name));
    WriteBytes(path, file);
    return path;
}

// A copy of a data file with the 32-bit value at Offset of its first chunk
// named Id (from the chunk's body) set to Value.
QString CopyWithField(const QTemporaryDir& Dir, const char* Name, const char* Id, size_t Offset, uint32_t Value)
{
    Bytes file = ReadBytes(DataFile(Name));
    const auto chunk = std::search(file.begin() + 12, file.end(), Id, Id + 4);
    for (int i = 0; i < 4; ++i)
        chunk[int64_t(8 + Offset) + i] = uint8_t(Value >> (8 * i));
    QString path = Dir.filePath(QStringLiteral("field_") + QString::fromLatin1(Name));
    WriteBytes(path, file);
    return path;
}

// A copy of a data file whose chunk Id is renamed To, so that readers pass it over.
QString CopyWithChunkRenamed(const QTemporaryDir& Dir, const char* Name, const char* Id, const char* To)
{
    Bytes file = ReadBytes(DataFile(Name));
    std::copy_n(To, 4, std::search(file.begin() + 12, file.end(), Id, Id + 4));
    QString path = Dir.filePath(QStringLiteral("renamed_") + QString::fromLatin1(Name));
    WriteBytes(path, file);
    return path;
}

// Where Needle occurs whole in Haystack, or -1.
int64_t Find(const std::vector<int16_t>& Haystack, const std::vector<int16_t>& Needle)
{
    auto at = std::search(Haystack.begin(), Haystack.end(), Needle.begin(), Needle.end());
    return at == Haystack.end() ? -1 : at - Haystack.begin();
}

} // namespace

// 4000 zero bytes in the middle of a 3-second stream: far beyond libmpg123's
// default resync limit. The reader resyncs as mpg123 --resync-limit -1 does,
// which decodes 45504 frames of this stream (the reader drops the 1105 frames
// of delay), and says what the damage cost.
TEST(MpegInWav, ResyncsThroughDamageAndSaysWhatWasLost)
{
    QTemporaryDir dir;
    const QString path = PatchedCopy(dir, "mp3_ffmpeg_mono_3s.wav", 4000, Bytes(4000, 0));
    std::vector<int16_t> whole = Decode(DataFile("mp3_ffmpeg_mono_3s.wav"));
    ASSERT_EQ(whole.size(), 66150u);
    TWaveIn in;
    in.SetFileName(path);
    in.BeginReading();
    EXPECT_EQ(in.TotalBytes(), 66150 * 2) << "the length the file announces";
    std::vector<int16_t> damaged = SamplesOf(ReadAll(in));
    in.EndReading();
    EXPECT_EQ(damaged.size(), size_t(45504 - MpegInWavDecoder::UntaggedDelay));
    // The audio after the damage is there, decoded exactly as in the whole
    // stream: the 19 MPEG frames lost move it 19 x 1152 frames earlier.
    std::vector<int16_t> tail(whole.begin() + 60000, whole.begin() + 62000);
    EXPECT_EQ(Find(damaged, tail), 60000 - 19 * 1152);
    ASSERT_EQ(in.Warnings().size(), 1u);
    EXPECT_EQ(in.Warnings()[0], "The MPEG Layer-3 data gives 2.01 s of the 3.00 s of audio the file announces; "
                                "the rest is damaged or missing");
}

// sox and ffmpeg take a "fact" count of 0 as absent and decode every block, as
// the reader does: the decodes agree sample for sample and in length.
TEST(AdpcmRead, AFactCountOfZeroIsTakenAsAbsent)
{
    QTemporaryDir dir;
    for (auto [wav, peer] : {std::pair{"ima_sox_mono.wav", "ima_sox_mono.raw"},
                             std::pair{"ms_sox_stereo.wav", "ms_sox_stereo.ffmpeg.raw"}}) {
        SCOPED_TRACE(wav);
        std::vector<int16_t> ours = Decode(CopyWithField(dir, wav, "fact", 0, 0));
        EXPECT_EQ(ours, RawSamples(peer));
        EXPECT_GT(ours.size(), Decode(DataFile(wav)).size()) << "the blocks' last frames too";
    }
}

// Without a "fact" chunk the length comes from the data in the same way: sox and
// ffmpeg read such files.
TEST(AdpcmRead, AMissingFactIsTakenAsAbsentToo)
{
    QTemporaryDir dir;
    for (auto [wav, peer] :
         {std::pair{"ima_sox_mono.wav", "ima_sox_mono.raw"}, std::pair{"ms_sox_stereo.wav", "ms_sox_stereo.ffmpeg.raw"},
          std::pair{"ms_ffmpeg_mono.wav", "ms_ffmpeg_mono.raw"}}) {
        SCOPED_TRACE(wav);
        const QString renamed = CopyWithChunkRenamed(dir, wav, "fact", "xact");
        TWaveIn in;
        in.SetFileName(renamed);
        EXPECT_EQ(in.UnreadableReason(), "");
        const std::vector<int16_t> ours = Decode(renamed);
        const std::vector<int16_t> expected = RawSamples(peer);
        EXPECT_EQ(ours, std::vector<int16_t>(expected.begin(), expected.begin() + int64_t(ours.size())));
        EXPECT_EQ(ours.size(), expected.size()) << "every frame of every block";
    }
}

// A rate that PCM files may not have is refused for ADPCM too, before any
// audio is delivered. (MPEG audio has the rate of its frames.)
TEST(AdpcmRead, ARateOfZeroOrBeyondTheRangeIsRefused)
{
    QTemporaryDir dir;
    for (const char* wav : {"ima_sox_mono.wav", "ms_ffmpeg_mono.wav"}) {
        for (uint32_t rate : {0u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(std::string(wav) + " at " + std::to_string(rate));
            TWaveIn in;
            in.SetFileName(CopyWithField(dir, wav, "fmt ", 4, rate));
            EXPECT_EQ(in.DurationSeconds(), 0);
            try {
                in.BeginReading();
                ADD_FAILURE() << "read";
            } catch (const EACSException& e) {
                EXPECT_EQ(e.what(), "The WAV file's sample rate of " + std::to_string(rate) + " Hz is not valid");
            }
        }
    }
}

// A second stream of another channel count or rate follows the first in the
// "data" chunk: the audio ends where the format changes, and the warning gives
// the time. (Once it was read in the first stream's format: noise.)
TEST(MpegInWav, AChangeOfFormatEndsTheAudioThereWithAWarning)
{
    QTemporaryDir dir;
    auto dataOf = [](const char* Name) {
        Bytes file = ReadBytes(DataFile(Name));
        auto at = std::search(file.begin(), file.end(), std::begin("data"), std::end("data") - 1);
        return Bytes(at + 8, at + 8 + LE32At(file, size_t(at - file.begin()) + 4));
    };
    const std::vector<int16_t> first = Decode(DataFile("mp3_ffmpeg_mono_3s.wav"));
    for (const char* second : {"mp3_ffmpeg_stereo.wav", "mp3_ffmpeg_mono_44k.wav"}) {
        SCOPED_TRACE(second);
        Bytes data = dataOf("mp3_ffmpeg_mono_3s.wav");
        const Bytes more = dataOf(second);
        for (int i = 0; i < 20; ++i)
            data.insert(data.end(), more.begin(), more.end());
        const uint32_t fact = 66150 + 1105 + 20 * 6617;
        QString path = dir.filePath("change.wav");
        WriteBytes(path, RiffImage({{"fmt ", FmtBody(85, 1, 22050, 0)},
                                    {"fact", {uint8_t(fact), uint8_t(fact >> 8), uint8_t(fact >> 16), 0}},
                                    {"data", data}}));
        TWaveIn in;
        in.SetFileName(path);
        in.BeginReading();
        std::vector<int16_t> got = SamplesOf(ReadAll(in));
        in.EndReading();
        // Mono to the end of the first stream (its padding too), nothing of the second.
        ASSERT_GE(got.size(), first.size());
        EXPECT_LT(got.size(), first.size() + 1152);
        EXPECT_TRUE(std::equal(first.begin(), first.end(), got.begin()));
        ASSERT_EQ(in.Warnings().size(), 1u);
        EXPECT_EQ(in.Warnings()[0], "The MPEG Layer-3 audio changes format at 2.97 s; the audio ends there");
    }
}

TEST(MpegInWav, DataThatIsNotMpegAudioDeliversNothing)
{
    QTemporaryDir dir;
    Bytes noise(5000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t(i * 7 + 3);
    Bytes fmt = FmtBody(85, 2, 44100, 0);
    QString path = dir.filePath("junk.wav");
    WriteBytes(path, RiffImage({{"fmt ", fmt}, {"fact", {0, 1, 0, 0}}, {"data", noise}}));
    TWaveIn in;
    in.SetFileName(path);
    in.BeginReading();
    EXPECT_EQ(in.WaveKind(), wtUnsupported);
    uint8_t buffer[100];
    EXPECT_EQ(in.ReadAudio(buffer, 100), 0);
    in.EndReading();
}

// A sample range of a compressed file is exact: the reader starts at the block
// that holds the first frame and drops the frames before it.
TEST(AdpcmRead, SampleRangesAreExact)
{
    for (const char* name :
         {"ima_sox_mono.wav", "ima_ffmpeg_stereo.wav", "ms_sox_stereo.wav", "mp3_ffmpeg_stereo.wav"}) {
        SCOPED_TRACE(name);
        std::vector<int16_t> whole = Decode(DataFile(name));
        TWaveIn probe;
        probe.SetFileName(DataFile(name));
        int channels = probe.ChannelCount();
        for (auto [start, end] : {std::pair{700, 1200}, std::pair{1017, -1}, std::pair{0, 3}}) {
            std::vector<int16_t> part = Decode(DataFile(name), start, end);
            size_t from = size_t(start) * size_t(channels);
            size_t to = end < 0 ? whole.size() : size_t(end) * size_t(channels);
            EXPECT_EQ(part, std::vector<int16_t>(whole.begin() + int64_t(from), whole.begin() + int64_t(to)))
                << start << ".." << end;
        }
    }
}

TEST(AdpcmRead, LoopRestartsWithoutAGap)
{
    for (const char* name : {"ima_ffmpeg_stereo.wav", "ms_ffmpeg_mono.wav", "mp3_lame_tagged_mono.wav"}) {
        SCOPED_TRACE(name);
        std::vector<int16_t> once = Decode(DataFile(name), 100);
        TWaveIn in;
        in.SetFileName(DataFile(name));
        in.SetStartSample(100);
        in.SetLoop(true);
        in.BeginReading();
        Bytes got;
        Bytes block(3000);
        while (got.size() < 3 * once.size() * 2) {
            int32_t n = in.ReadAudio(block.data(), 3000);
            ASSERT_GT(n, 0) << "a looping reader never ends";
            got.insert(got.end(), block.begin(), block.begin() + n);
        }
        in.EndReading();
        std::vector<int16_t> samples = SamplesOf(got);
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(std::equal(once.begin(), once.end(), samples.begin() + int64_t(round * once.size())))
                << "round " << round;
    }
}

namespace {

// Hand-made files: a layout, and blocks.
struct AdpcmFile {
    uint16_t Tag;
    uint16_t Channels;
    uint16_t BlockSize;
    uint16_t SamplesPerBlock;
    uint32_t Fact;
    Bytes Data;
    std::vector<std::pair<int16_t, int16_t>> Coefficients = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                                             {240, 0}, {460, -208}, {392, -232}};
    uint32_t DataSize = 0xFFFFFFFE; // the data's own size unless set

    Bytes Image() const
    {
        Bytes fmt = FmtBody(Tag, Channels, 22050, 4);
        fmt[12] = uint8_t(BlockSize), fmt[13] = uint8_t(BlockSize >> 8);
        fmt.resize(18);
        Bytes extra = {uint8_t(SamplesPerBlock), uint8_t(SamplesPerBlock >> 8)};
        if (Tag == 2) {
            extra.push_back(uint8_t(Coefficients.size()));
            extra.push_back(0);
            for (auto [a, b] : Coefficients)
                for (int16_t v : {a, b})
                    extra.push_back(uint8_t(v)), extra.push_back(uint8_t(uint16_t(v) >> 8));
        }
        fmt[16] = uint8_t(extra.size());
        fmt.insert(fmt.end(), extra.begin(), extra.end());
        Bytes fact = {uint8_t(Fact), uint8_t(Fact >> 8), uint8_t(Fact >> 16), uint8_t(Fact >> 24)};
        Bytes image = RiffImage({{"fmt ", fmt}, {"fact", fact}, {"data", Data}});
        if (DataSize != 0xFFFFFFFE)
            std::memcpy(&image[image.size() - Data.size() - (Data.size() & 1) - 4], &DataSize, 4);
        return image;
    }
};

Bytes ImaHeader(int16_t Predictor, uint8_t Index)
{
    return {uint8_t(Predictor), uint8_t(uint16_t(Predictor) >> 8), Index, 0};
}

Bytes MsMonoHeader(uint8_t Predictor, int16_t Delta, int16_t Sample1, int16_t Sample2)
{
    Bytes h = {Predictor};
    for (int16_t v : {Delta, Sample1, Sample2})
        h.push_back(uint8_t(v)), h.push_back(uint8_t(uint16_t(v) >> 8));
    return h;
}

class HandMade : public testing::Test {
protected:
    std::vector<int16_t> Read(const AdpcmFile& File)
    {
        QString path = Dir.filePath("f.wav");
        WriteBytes(path, File.Image());
        return Decode(path);
    }

    // The error that BeginReading or ReadAudio raises for File.
    std::string ErrorOf(const AdpcmFile& File)
    {
        QString path = Dir.filePath("bad.wav");
        WriteBytes(path, File.Image());
        TWaveIn in;
        in.SetFileName(path);
        try {
            in.BeginReading();
            ReadAll(in);
            in.EndReading();
        } catch (const EACSException& e) {
            in.AbandonReading();
            return e.what();
        }
        return "";
    }

    QTemporaryDir Dir;
};

} // namespace

TEST_F(HandMade, ImaStereoBlockInterleavesGroupsOfEightCodes)
{
    // Left: predictor 1000, every code +4 (nibble 4). Right: predictor -1000, every code -4 (nibble 12).
    Bytes block = ImaHeader(1000, 0);
    Bytes right = ImaHeader(-1000, 0);
    block.insert(block.end(), right.begin(), right.end());
    for (int group = 0; group < 2; ++group) {
        block.insert(block.end(), 4, 0x44);
        block.insert(block.end(), 4, 0xCC);
    }
    std::vector<int16_t> s = Read({17, 2, 24, 17, 17, block});
    ASSERT_EQ(s.size(), 34u);
    EXPECT_EQ(s[0], 1000);
    EXPECT_EQ(s[1], -1000);
    // Step 7: diff = 7/8 + 7 = 7 for the first code; the channels mirror each other.
    EXPECT_EQ(s[2], 1007);
    for (size_t i = 2; i < s.size(); i += 2) {
        EXPECT_GT(s[i], s[i - 2]) << i;
        EXPECT_EQ(s[i + 1], -s[i]) << i;
    }
}

TEST_F(HandMade, ImaClampsAtTheFull16BitRange)
{
    Bytes up = ImaHeader(32000, 88);
    up.insert(up.end(), 28, 0x77);
    Bytes down = ImaHeader(-32768, 88);
    down.insert(down.end(), 28, 0xFF);
    up.insert(up.end(), down.begin(), down.end());
    std::vector<int16_t> s = Read({17, 1, 32, 57, 114, up});
    ASSERT_EQ(s.size(), 114u);
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    // -32768 as sox and ffmpeg decode it, from codes and from a header alike.
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
    EXPECT_EQ(s[57], -32768);
}

TEST_F(HandMade, MsAdpcmHeaderGivesTheFirstTwoFramesAndClampsAt16Bits)
{
    // Mono, predictor 1 (512, -256): from 30000 and 20000 the prediction
    // overshoots; code +7 with delta 1000 then clamps.
    Bytes block = MsMonoHeader(1, 1000, 30000, 20000);
    block.insert(block.end(), 5, 0x77);
    block.push_back(0x88);
    std::vector<int16_t> s = Read({2, 1, 13, 14, 14, block});
    ASSERT_EQ(s.size(), 14u);
    EXPECT_EQ(s[0], 20000);
    EXPECT_EQ(s[1], 30000);
    // (30000 x 512 - 20000 x 256) / 256 + 7 x 1000 = 47000, clamped.
    EXPECT_EQ(s[2], 32767);
    EXPECT_EQ(s[11], 32767);
    // Code -8: down by 8 x the adapted delta, and -32768 is allowed.
    EXPECT_LT(s[12], s[11]);
    block = MsMonoHeader(1, 30000, -30000, -20000);
    block.insert(block.end(), 6, 0x88);
    s = Read({2, 1, 13, 14, 14, block});
    EXPECT_EQ(s[2], -32768);
}

TEST_F(HandMade, ShortLastBlockIsCompletedWithZerosAndTheDataEndsAtTheFile)
{
    // Two 36-byte mono IMA blocks of 65 samples, the second cut after 10 bytes,
    // a "fact" count beyond both blocks and a data size beyond the file.
    Bytes data = ImaHeader(0, 30);
    data.insert(data.end(), 32, 0x17);
    Bytes second = ImaHeader(500, 10);
    second.insert(second.end(), 6, 0x71);
    data.insert(data.end(), second.begin(), second.end());
    AdpcmFile file{17, 1, 36, 65, 1000000, data};
    file.DataSize = 0xFFFFFFFF;
    std::vector<int16_t> s = Read(file);
    ASSERT_EQ(s.size(), 130u) << "the frames two blocks hold, not the \"fact\" count";
    EXPECT_EQ(s[65], 500);
    // The zero codes after the cut carry on from the last real code.
    Bytes whole = second;
    whole.insert(whole.end(), 26, 0);
    std::vector<int16_t> alone = Read({17, 1, 36, 65, 65, whole});
    EXPECT_EQ(std::vector<int16_t>(s.begin() + 65, s.end()), alone);
}

TEST_F(HandMade, LayoutsBeyondTheBoundsAreRefused)
{
    struct Case {
        const char* What;
        AdpcmFile File;
        const char* Error;
    };
    const char* ima = "The IMA ADPCM block layout of the file is not supported";
    const char* ms = "The Microsoft ADPCM block layout of the file is not supported";
    Bytes some(600, 0x11);
    std::vector<Case> cases = {
        {"IMA block of 8192 bytes", {17, 1, 8192, 16377, 100, some}, ima},
        {"IMA with 3 channels", {17, 3, 512, 337, 100, some}, ima},
        {"IMA with 0 channels", {17, 0, 512, 1017, 100, some}, "The WAV file has no channels"},
        {"IMA block smaller than its header", {17, 2, 8, 1, 100, some}, ima},
        {"IMA stereo codes not in whole groups", {17, 2, 20, 13, 100, some}, ima},
        {"Microsoft samples per block beyond the block", {2, 1, 256, 600, 100, some}, ms},
        {"Microsoft samples per block beyond the buffer", {2, 1, 8192, 9000, 100, some}, ms},
        {"Microsoft stereo beyond the buffer", {2, 2, 8192, 4100, 100, some}, ms},
        {"Microsoft with 3 channels", {2, 3, 256, 100, 100, some}, ms},
        {"Microsoft samples per block below 2", {2, 1, 256, 1, 100, some}, ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.File), c.Error) << c.What;
}

TEST_F(HandMade, MalformedBlocksEndTheReadWithAnError)
{
    Bytes good = ImaHeader(0, 88);
    good.insert(good.end(), 12, 0x33);
    Bytes badIndex = ImaHeader(0, 89);
    badIndex.insert(badIndex.end(), 12, 0x33);
    Bytes ima = good;
    ima.insert(ima.end(), badIndex.begin(), badIndex.end());
    EXPECT_EQ(ErrorOf({17, 1, 16, 25, 50, ima}), "The file holds a malformed IMA ADPCM block");

    Bytes ms = MsMonoHeader(7, 16, 0, 0); // 7 pairs: index 7 selects none
    ms.insert(ms.end(), 9, 0x12);
    EXPECT_EQ(ErrorOf({2, 1, 16, 20, 20, ms}), "The file holds a malformed Microsoft ADPCM block");
    AdpcmFile none{2, 1, 16, 20, 20, MsMonoHeader(0, 16, 0, 0)};
    none.Data.resize(16);
    none.Coefficients.clear();
    EXPECT_EQ(ErrorOf(none), "The file holds a malformed Microsoft ADPCM block") << "no coefficient pairs at all";
    // More than 32 announced pairs: the first 32 are kept, index 31 works.
    AdpcmFile many{2, 1, 16, 20, 20, MsMonoHeader(31, 16, 5, 5)};
    many.Data.resize(16);
    many.Coefficients.assign(40, {256, 0});
    EXPECT_EQ(ErrorOf(many), "");
}

TEST_F(HandMade, HugeCoefficientsDoNotOverflow)
{
    AdpcmFile file{2, 1, 16, 20, 20, MsMonoHeader(0, 32767, -32768, -32768)};
    file.Coefficients = {{-32768, -32768}};
    file.Data.resize(16, 0x77);
    std::vector<int16_t> s = Read(file);
    ASSERT_EQ(s.size(), 20u);
    // (-32768 x -32768 x 2) / 256 = 8388608: far above full scale.
    EXPECT_EQ(s[2], 32767);
}
