// The header scan over WAV images that vary one thing each.
#include "test_support.h"

#include "pipeline/wav_header_scan.h"

#include <cstring>

namespace {

// Appends the parts in the order given, so a prefix such as Text("garbage!!") lands before the
// RIFF image and a tail lands after it.
Bytes Concat(std::initializer_list<Bytes> Parts)
{
    Bytes out;
    for (const Bytes& p : Parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes the bytes of S up to its terminating zero, without the zero, so escaped bytes such as
// "\xff" stay in while an embedded zero would end the text.
Bytes Text(const char* S)
{
    return Bytes(S, S + std::strlen(S));
}

// An ADPCM-style fmt body for mono at 22050 Hz and 4 bits, with every field the scan reads placed
// by offset.
Bytes AdpcmFmt(uint16_t Tag, uint16_t Coefficients, size_t BodySize = 0)
{
    Bytes body = FmtBody(Tag, 1, 22050, 4);
    // Without BodySize the body just holds the announced coefficients: 7 coefficients give 22 + 7
    // * 4 = 50 bytes, while the IMA cases pass 20 and carry no count field at all.
    body.resize(BodySize ? BodySize : 22 + Coefficients * 4);
    body[12] = 0x00, body[13] = 0x02; // block size 512
    body[18] = 0xF9, body[19] = 0x03; // 1017 samples per block
    // The coefficient count at bytes 20..21 is written only when the body reaches it, so a 20-byte
    // body has none.
    if (body.size() >= 22)
        body[20] = uint8_t(Coefficients), body[21] = uint8_t(Coefficients >> 8);
    // Each byte from 22 on holds its own offset, so coefficient pair i, value j reads (22 + 4i +
    // 2j) | (23 + 4i + 2j) << 8, which is what the field test checks for pairs 0 and 6.
    for (size_t i = 22; i < body.size(); ++i)
        body[i] = uint8_t(i);
    return body;
}

// The four-byte body of a "fact" chunk, with the sample count copied in host byte order.
Bytes Fact(uint32_t Samples)
{
    Bytes b(4);
    std::memcpy(b.data(), &Samples, 4);
    return b;
}

// A 16-byte fmt body, so the canonical header ends at 12 + 8 + 16 + 8 = 44, the offset most cases
// build on.
const Bytes Pcm = FmtBody(1, 2, 44100, 16);

// A WAVE_FORMAT_EXTENSIBLE body of 24-bit stereo whose sub-format GUID begins
// with Tag; GuidByte spoils the fixed part of the GUID when not 0.
Bytes Extensible(uint16_t Tag, uint8_t GuidByte)
{
    // The base body is 16 bytes, and resizing to 40 adds the 2-byte extra size and its 22 extra
    // bytes; the data of such a file starts at 12 + 8 + 40 + 8 = 68.
    Bytes body = FmtBody(0xFFFE, 2, 44100, 24);
    body.resize(40);
    body[16] = 22; // extra bytes
    body[18] = 24; // valid bits
    body[20] = 3;  // channel mask: front left and right
    body[24] = uint8_t(Tag), body[25] = uint8_t(Tag >> 8);
    // Copied to bytes 26..39, these are the 14 sub-format bytes that follow the 2-byte tag.
    const uint8_t tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    std::memcpy(&body[26], tail, 14);
    // Byte 30 lies inside the fixed bytes, so any nonzero GuidByte makes the sub-format unknown
    // and the scan gives wtUnsupported.
    if (GuidByte)
        body[30] = GuidByte;
    return body;
}
// 100 bytes, an even size, so the "data" chunk needs no pad byte and nothing follows it.
const Bytes Audio(100, 7);

// One image and its expected scan result; Name becomes the test's name suffix.
struct ScanCase {
    const char* Name;
    Bytes Image;
    TWavType Kind;
    uint32_t DataOffset; // when Kind is not wtUnsupported
    WavScanPurpose Purpose = WavScanPurpose::Reading;
};

// Every case scans through an in-memory source over the image, never through a file.
WavHeader Scan(const Bytes& Image, WavScanPurpose Purpose)
{
    WavMemorySource source(Image.data(), Image.size());
    return ScanWavHeader(source, Purpose);
}

} // namespace

class WavHeaderScan : public testing::TestWithParam<ScanCase> {};

// Besides the kind, each accepted case checks that the data size field sits just before the audio
// and that DataSize is the 32-bit value stored there.
TEST_P(WavHeaderScan, FindsKindAndData)
{
    const ScanCase& c = GetParam();
    WavHeader h = Scan(c.Image, c.Purpose);
    EXPECT_EQ(h.Kind, c.Kind);
    if (c.Kind != wtUnsupported) {
        EXPECT_EQ(h.DataOffset, c.DataOffset);
        EXPECT_EQ(h.DataSizeOffset, c.DataOffset - 4);
        EXPECT_EQ(h.DataSize, LE32At(c.Image, c.DataOffset - 4));
    }
}

// Each offset adds the 12-byte RIFF header, every chunk's 8-byte header plus its body padded to
// even, and the data chunk's own 8-byte header. For example, a 26-byte LIST gives 44 + 8 + 26 =
// 78, a 3-byte junk chunk padded to 4 gives 56, and nine bytes before "RIFF" give 53. The IMA body
// of 20 with fact gives 12 + 28 + 12 + 8 = 60, and the MS ADPCM body of 50 gives 90.
INSTANTIATE_TEST_SUITE_P(
    Variants, WavHeaderScan,
    testing::Values(
        ScanCase{"Canonical", PcmWav(2, 44100, 16, Audio), wtPCM, 44},
        ScanCase{"ListBeforeData", RiffImage({{"fmt ", Pcm}, {"LIST", Bytes(26, 'x')}, {"data", Audio}}), wtPCM, 78},
        ScanCase{"OddChunkAndPad", RiffImage({{"fmt ", Pcm}, {"junk", Bytes(3, 'x')}, {"data", Audio}}), wtPCM, 56},
        ScanCase{"OddFmtBodyAndPad", RiffImage({{"fmt ", [] { Bytes b = Pcm; b.push_back(0); return b; }()}, {"data", Audio}}), wtPCM, 46},
        ScanCase{"LowerCase", [] {
                     // The four ids are rewritten in other cases, and the expected wtPCM at 44
                     // shows the scan matches ids without regard to case.
                     Bytes b = PcmWav(2, 44100, 16, Audio);
                     std::memcpy(&b[0], "riff", 4), std::memcpy(&b[8], "wave", 4);
                     std::memcpy(&b[12], "FMT ", 4), std::memcpy(&b[36], "DaTa", 4);
                     return b;
                 }(), wtPCM, 44},
        ScanCase{"BytesBeforeRiff", Concat({Text("garbage!!"), PcmWav(2, 44100, 16, Audio)}), wtPCM, 53},
        ScanCase{"ChunkBeforeFmt", RiffImage({{"bext", Bytes(10, 1)}, {"fmt ", Pcm}, {"data", Audio}}), wtPCM, 62},
        ScanCase{"Float", RiffImage({{"fmt ", FmtBody(3, 2, 44100, 32)}, {"data", Audio}}), wtPCM, 44},
        ScanCase{"ALaw", RiffImage({{"fmt ", FmtBody(6, 1, 8000, 8)}, {"data", Audio}}), wtPCM, 44},
        ScanCase{"MuLaw", RiffImage({{"fmt ", FmtBody(7, 1, 8000, 8)}, {"data", Audio}}), wtPCM, 44},
        ScanCase{"ExtensibleFloat", RiffImage({{"fmt ", Extensible(3, 0)}, {"data", Audio}}), wtPCM, 68},
        ScanCase{"ExtensibleWithAnotherGuid", RiffImage({{"fmt ", Extensible(1, 0x42)}, {"data", Audio}}), wtUnsupported, 0},
        ScanCase{"Gsm", RiffImage({{"fmt ", FmtBody(0x31, 1, 8000, 0)}, {"data", Audio}}), wtUnsupported, 0},
        ScanCase{"AppendingRefusesFloat", RiffImage({{"fmt ", FmtBody(3, 2, 44100, 32)}, {"data", Audio}}), wtUnsupported, 0, WavScanPurpose::Appending},
        ScanCase{"ImaWithFact", RiffImage({{"fmt ", AdpcmFmt(17, 0, 20)}, {"fact", Fact(5000)}, {"data", Audio}}), wtDVIADPCM, 60},
        ScanCase{"ImaWithoutFact", RiffImage({{"fmt ", AdpcmFmt(17, 0, 20)}, {"data", Audio}}), wtDVIADPCM, 48},
        ScanCase{"MsAdpcmWithoutFact", RiffImage({{"fmt ", AdpcmFmt(2, 7)}, {"LIST", Bytes(4, 0)}, {"data", Audio}}), wtMSADPCM, 90},
        ScanCase{"AppendingRefusesImaWithoutFact", RiffImage({{"fmt ", AdpcmFmt(17, 0, 20)}, {"data", Audio}}), wtUnsupported, 0, WavScanPurpose::Appending},
        ScanCase{"MsAdpcm", RiffImage({{"fmt ", AdpcmFmt(2, 7)}, {"fact", Fact(5000)}, {"data", Audio}}), wtMSADPCM, 90},
        ScanCase{"MpegLayer3", RiffImage({{"fmt ", AdpcmFmt(85, 0, 30)}, {"fact", Fact(5000)}, {"data", Audio}}), wtACM, 70},
        ScanCase{"DataJustWithinLimit", RiffImage({{"fmt ", Pcm}, {"LIST", Bytes(8192 - 48, 0)}, {"data", Audio}}), wtPCM, 8196},
        ScanCase{"DataBeyondLimit", RiffImage({{"fmt ", Pcm}, {"LIST", Bytes(8192 - 46, 0)}, {"data", Audio}}), wtPCM, 8198},
        ScanCase{"DataAfterAMegabyteChunk", RiffImage({{"fmt ", Pcm}, {"bext", Bytes(1 << 20, 0)}, {"data", Audio}}), wtPCM, 36 + 8 + (1 << 20) + 8},
        ScanCase{"AppendingRefusesDataBeyondLimit", RiffImage({{"fmt ", Pcm}, {"LIST", Bytes(8192 - 46, 0)}, {"data", Audio}}), wtUnsupported, 0, WavScanPurpose::Appending},
        ScanCase{"ManyChunksWithinLimit", RiffImage([] {
                     // A thousand empty chunks cost 8 bytes each, so data begins at 36 + 8000 + 8
                     // = 8044, below the 8196 that DataJustWithinLimit still accepts for
                     // appending.
                     std::vector<Chunk> chunks(1000, {"junk", {}});
                     chunks.insert(chunks.begin(), {"fmt ", Pcm});
                     chunks.push_back({"data", Audio});
                     return chunks;
                 }()), wtPCM, 36 + 8 * 1000 + 8},
        ScanCase{"TooManyChunks", RiffImage([] {
                     // WavChunkLimit empty chunks plus fmt and data make the scan give up, though
                     // every chunk is well formed.
                     std::vector<Chunk> chunks(WavChunkLimit, {"junk", {}});
                     chunks.insert(chunks.begin(), {"fmt ", Pcm});
                     chunks.push_back({"data", Audio});
                     return chunks;
                 }()), wtUnsupported, 0},
        ScanCase{"RiffBeyondLimit", Concat({Bytes(8200, 'x'), PcmWav(2, 44100, 16, Audio)}), wtUnsupported, 0},
        ScanCase{"FmtBodyLargerThanBuffer", RiffImage({{"fmt ", [] { Bytes b = Pcm; b.resize(5000); return b; }()}, {"data", Audio}}), wtUnsupported, 0},
        ScanCase{"EndsBeforeData", RiffImage({{"fmt ", Pcm}}), wtUnsupported, 0},
        ScanCase{"HugeChunkSize", Concat({RiffImage({{"fmt ", Pcm}}), Text("LIST\xff\xff\xff\x7f"), Bytes(50, 0)}), wtUnsupported, 0},
        ScanCase{"NotRiff", Bytes(200, 'R'), wtUnsupported, 0},
        ScanCase{"EmptyDataAtEndOfFile", PcmWav(1, 8000, 8, {}), wtPCM, 44},
        ScanCase{"AppendingTakesIma", RiffImage({{"fmt ", AdpcmFmt(17, 0, 20)}, {"fact", Fact(5000)}, {"data", Audio}}), wtDVIADPCM, 60, WavScanPurpose::Appending},
        ScanCase{"AppendingRefusesMsAdpcm", RiffImage({{"fmt ", AdpcmFmt(2, 7)}, {"fact", Fact(5000)}, {"data", Audio}}), wtUnsupported, 0, WavScanPurpose::Appending}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.Name); });

// In the fmt body of 50 bytes, the fact chunk's body starts after the RIFF header, the fmt header,
// that body and its own header: 12 + 8 + 50 + 8 = 78.
TEST(WavHeaderScanFields, FormatFactAndCoefficients)
{
    WavHeader h =
        Scan(RiffImage({{"fmt ", AdpcmFmt(2, 7)}, {"fact", Fact(5000)}, {"data", Audio}}), WavScanPurpose::Reading);
    EXPECT_EQ(h.Channels, 1);
    EXPECT_EQ(h.SampleRate, 22050u);
    EXPECT_EQ(h.BlockSize, 512);
    EXPECT_EQ(h.BitsPerSample, 4);
    EXPECT_EQ(h.SamplesPerBlock, 1017);
    EXPECT_EQ(h.FactSamples, 5000u);
    EXPECT_EQ(h.FactCountOffset, 20u + 50 + 8);
    ASSERT_EQ(h.CoefficientCount, 7);
    EXPECT_EQ(h.Coefficients[0][0], int16_t(22 | 23 << 8));
    EXPECT_EQ(h.Coefficients[6][1], int16_t(48 | 49 << 8));
}

// An announced count is cut to both the table's room and the bytes present. 40 announced with room
// for 40 keeps 32, and 7 announced with room for only 3 keeps 3.
TEST(WavHeaderScanFields, CoefficientsAreCutToTheTableAndTheBody)
{
    struct Case {
        uint16_t Announced;
        size_t BodySize;
        uint16_t Kept;
    } cases[] = {{40, 22 + 40 * 4, 32}, {7, 22 + 3 * 4, 3}};
    for (const Case& c : cases) {
        Bytes fmt = AdpcmFmt(2, 0, c.BodySize);
        // AdpcmFmt was told 0 coefficients, so only the low byte of the count is set here and the
        // high byte stays 0.
        fmt[20] = uint8_t(c.Announced);
        WavHeader h = Scan(RiffImage({{"fmt ", fmt}, {"fact", Fact(1)}, {"data", Audio}}), WavScanPurpose::Reading);
        EXPECT_EQ(h.Kind, wtMSADPCM);
        EXPECT_EQ(h.CoefficientCount, c.Kept) << c.Announced;
    }
}

// GSM is refused yet its tag stays readable for a message, and an extensible body reports the tag
// and float encoding of its sub-format with its 24 bits.
TEST(WavHeaderScanFields, TheTagOfAnUnreadCodecIsKeptAndExtensibleGivesItsSubFormat)
{
    WavHeader gsm = Scan(RiffImage({{"fmt ", FmtBody(0x31, 1, 8000, 0)}, {"data", Audio}}), WavScanPurpose::Reading);
    EXPECT_EQ(gsm.Kind, wtUnsupported);
    EXPECT_EQ(gsm.FormatTag, 0x31);
    EXPECT_EQ(CodecName(gsm.FormatTag), "GSM 6.10");
    WavHeader ext = Scan(RiffImage({{"fmt ", Extensible(3, 0)}, {"data", Audio}}), WavScanPurpose::Reading);
    EXPECT_EQ(ext.FormatTag, 3);
    EXPECT_EQ(ext.Encoding, PcmEncoding::Float);
    EXPECT_EQ(ext.BitsPerSample, 24);
}

// RF64 and BW64 files: "ds64" gives the sizes that the 32-bit fields cannot;
// a 32-bit size other than 0xFFFFFFFF stands. The writer never appends to them.
TEST(WavHeaderScanFields, Rf64AndBw64TakeTheDataSizeFromDs64)
{
    // The lower-case "rf64" case shows the magic, like the chunk ids, is matched without regard to
    // case.
    for (const char* magic : {"RF64", "BW64", "rf64"}) {
        SCOPED_TRACE(magic);
        // The data size goes little-endian into bytes 8..15 of the 28-byte ds64 body; 0x123456789
        // needs more than 32 bits, so only ds64 can supply it.
        Bytes ds64(28, 0);
        const uint64_t size = 0x123456789ull;
        for (int i = 0; i < 8; ++i)
            ds64[8 + size_t(i)] = uint8_t(size >> (8 * i));
        Bytes image = RiffImage({{"ds64", ds64}, {"fmt ", Pcm}, {"data", Audio}});
        std::memcpy(image.data(), magic, 4);
        // Data size field of "data": 12 for the RIFF header, 36 for ds64 (8 + 28), 24 for fmt (8 +
        // 16), 4 for the "data" id, giving 76.
        const size_t dataSizeAt = 12 + 36 + 24 + 4;
        // A 32-bit size of 0xFFFFFFFF tells the scan to take the size from ds64.
        for (int i = 0; i < 4; ++i)
            image[dataSizeAt + size_t(i)] = 0xFF;
        WavHeader h = Scan(image, WavScanPurpose::Reading);
        EXPECT_EQ(h.Kind, wtPCM);
        EXPECT_EQ(h.DataOffset, dataSizeAt + 4);
        EXPECT_EQ(h.DataSize, size);
        EXPECT_EQ(Scan(image, WavScanPurpose::Appending).Kind, wtUnsupported);
        // Any other 32-bit size, 100 here, is taken as it stands.
        image[dataSizeAt] = 100, image[dataSizeAt + 1] = image[dataSizeAt + 2] = image[dataSizeAt + 3] = 0;
        EXPECT_EQ(Scan(image, WavScanPurpose::Reading).DataSize, 100u);
    }
}
