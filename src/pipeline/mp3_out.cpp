/*
 * Encodes pulled 16-bit PCM with LAME. BeginFile checks the input, sets up the encoder through
 * Configure and sizes the output buffer; WriteStep encodes one block per call; EndFile sets the
 * ID3 tag, flushes and rewrites the first frame with LAME's tag. Takes runs Configure on a
 * throwaway encoder to see whether the settings hold at a rate. The ID3 texts are copied when the
 * run starts, so the tag written at its end follows those values.
 */
#include "pipeline/mp3_out.h"

#include "pipeline/bitrate_tables.h"
#include "pipeline/pipeline_exception.h"

#include <lame/lame.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>

static_assert(std::endian::native == std::endian::little, "PCM blocks are read as native 16-bit samples");

// The table needs one entry for each TMP3BitRate value, indexed by the enum.
static_assert(MP3BitRatesKbps.size() == br320 + 1);

int MP3BitRateKbps(TMP3BitRate Rate)
{
    return MP3BitRatesKbps[Rate];
}

int MP3SampleRateHz(TMP3SampleRate Rate)
{
    // sr41kHz is 41000 Hz, not 44100.
    static constexpr int Hz[] = {0, 11025, 22050, 44100, 32000, 41000, 48000};
    return Hz[Rate];
}

void TMP3Out::LameClose::operator()(lame_global_struct* Encoder) const
{
    lame_close(Encoder);
}

TMP3Out::TMP3Out(QObject* Owner) : TACSFileOut(Owner) {}

TMP3Out::~TMP3Out()
{
    ShutDownWorker();
}

void TMP3Out::BeginFile()
{
    TACSInput* input = Input();
    int channels = input->ChannelCount();
    if (input->SampleBits() != 16 || channels < 1 || channels > 2)
        throw EACSException("The MP3 writer takes 16-bit mono or stereo PCM only");
    InputStereo = channels == 2;
    Encoder.reset(lame_init());
    int32_t total = input->TotalBytes();
    // The swap stores the pair in order in the properties themselves, not only in the encoder.
    if (EnableVBR && VBRMaxBitrate < VBRMinBitrate)
        std::swap(VBRMinBitrate, VBRMaxBitrate);
    // 16-bit samples: bytes / (2 × channels) is frames, e.g. 176400 bytes of stereo give 44100; an
    // unknown total passes 0, leaving the count unset.
    Configure(Encoder.get(), input->SamplesPerSecond(), total > 0 ? total / (2 * channels) : 0);
    // LAME's bound for one call is 1.25 x samples + 7200 bytes. A block holds at
    // most 8192 samples per channel (mono); resampling up multiplies them.
    double growth =
        std::max(1.0, double(lame_get_out_samplerate(Encoder.get())) / std::max(input->SamplesPerSecond(), 1));
    // Example: 22050 Hz in and 44100 Hz out give growth 2, so ceil(1.25 × 8192 × 2) + 7200 = 27680
    // bytes; resampling down keeps growth at 1.
    OutputBuffer.resize(static_cast<size_t>(std::ceil(1.25 * 8192 * growth)) + 7200);
    // Latin-1 copies, so later edits of the properties do not reach this run's tag.
    RunTags = {Id3TagTitle.toLatin1(), Id3TagArtist.toLatin1(),  Id3TagAlbum.toLatin1(), Id3TagYear.toLatin1(),
               Id3TagTrack.toLatin1(), Id3TagComment.toLatin1(), Id3TagGenre.toLatin1()};
}

bool TMP3Out::Takes(int InputRate) const
{
    // The encoder is closed through LameClose on both returns.
    const std::unique_ptr<lame_global_struct, LameClose> encoder(lame_init());
    try {
        // No frame count: only the rate and the properties are tried.
        Configure(encoder.get(), InputRate, 0);
        return true;
    } catch (const EACSException&) {
        return false;
    }
}

void TMP3Out::Configure(lame_global_struct* gf, int InputRate, int32_t InputFrames) const
{
    if (!gf)
        throw EACSException("The MP3 encoder could not be created");
    if (InputFrames > 0)
        lame_set_num_samples(gf, static_cast<unsigned long>(InputFrames));
    lame_set_in_samplerate(gf, InputRate);
    // Always two encoder channels: mono input is fed to both.
    lame_set_num_channels(gf, 2);
    lame_set_out_samplerate(gf, KeepInputRate ? InputRate : MP3SampleRateHz(SampleRate));
    lame_set_mode(gf, static_cast<MPEG_mode>(Mode));
    lame_set_copyright(gf, Copyright ? 1 : 0);
    lame_set_original(gf, Original ? 1 : 0);
    lame_set_error_protection(gf, CRC ? 1 : 0);
    if (!EnableVBR) {
        lame_set_brate(gf, MP3BitRateKbps(BitRate));
        lame_set_quality(gf, Quality);
    } else {
        if (WriteVBRHeader)
            lame_set_bWriteVbrTag(gf, 1);
        lame_set_VBR(gf, vbr_rh);
        lame_set_VBR_q(gf, VBRQuality);
        // min and max keep the range ordered whatever order the properties hold.
        lame_set_VBR_min_bitrate_kbps(gf, std::min(VBRMinBitrate, VBRMaxBitrate));
        lame_set_VBR_max_bitrate_kbps(gf, std::max(VBRMinBitrate, VBRMaxBitrate));
    }
    if (lame_init_params(gf) < 0)
        throw EACSException("The MP3 encoder does not accept these settings");
    // LAME quietly moves to another rate or bit rate when the format cannot hold a pair.
    if (KeepInputRate
        && (lame_get_out_samplerate(gf) != InputRate || (!EnableVBR && lame_get_brate(gf) != MP3BitRateKbps(BitRate))))
        throw EACSException("MP3 cannot hold " + std::to_string(InputRate) + " Hz at "
                            + std::to_string(MP3BitRateKbps(BitRate)) + " kbps");
}

bool TMP3Out::WriteStep(bool StopRequested)
{
    if (!OutputEnabled)
        return true;
    // Returning false ends the writing steps, the same as the end of the input.
    if (StopRequested)
        return false;
    int32_t count = ReadFromInput(Block.data(), BlockBufferSize);
    if (count == 0)
        return false;
    auto* samples = reinterpret_cast<short*>(Block.data());
    int size = static_cast<int>(OutputBuffer.size());
    // Stereo: count / 4 frames of interleaved samples. Mono: count / 2 samples passed as both the
    // left and right buffers, since the encoder always has two channels.
    int encoded = InputStereo
                      ? lame_encode_buffer_interleaved(Encoder.get(), samples, count / 4, OutputBuffer.data(), size)
                      : lame_encode_buffer(Encoder.get(), samples, samples, count / 2, OutputBuffer.data(), size);
    if (encoded < 0)
        throw EACSException("MP3 encoding failed (LAME error " + std::to_string(encoded) + ")");
    // encoded may be 0 while LAME holds samples back; the flush in EndFile writes them.
    TargetStream->Write(OutputBuffer.data(), static_cast<size_t>(encoded));
    return true;
}

void TMP3Out::WriteTags()
{
    lame_global_flags* gf = Encoder.get();
    id3tag_init(gf);
    id3tag_set_title(gf, RunTags[0].constData());
    id3tag_set_artist(gf, RunTags[1].constData());
    id3tag_set_album(gf, RunTags[2].constData());
    id3tag_set_year(gf, RunTags[3].constData());
    id3tag_set_track(gf, RunTags[4].constData());
    id3tag_set_comment(gf, RunTags[5].constData());
    id3tag_set_genre(gf, RunTags[6].constData());
}

void TMP3Out::EndFile()
{
    // The guard releases the encoder and its buffer on every exit from EndFile, a thrown exception
    // included.
    struct Release {
        TMP3Out& Out;
        ~Release()
        {
            Out.Encoder.reset();
            Out.OutputBuffer = {};
        }
    } release{*this};
    // The tag fields are set before the flush that ends the stream.
    WriteTags();
    int flushed = lame_encode_flush(Encoder.get(), OutputBuffer.data(), static_cast<int>(OutputBuffer.size()));
    if (flushed < 0)
        throw EACSException("MP3 encoding failed (LAME error " + std::to_string(flushed) + ")");
    TargetStream->Write(OutputBuffer.data(), static_cast<size_t>(flushed));
    // LAME left an empty frame at the start for its tag; nothing precedes it in
    // the file (no ID3v2 tag is written), so the finished tag goes at offset 0.
    std::vector<uint8_t> tag(lame_get_lametag_frame(Encoder.get(), nullptr, 0));
    if (!tag.empty() && lame_get_lametag_frame(Encoder.get(), tag.data(), tag.size()) == tag.size()) {
        TargetStream->Seek(0);
        TargetStream->Write(tag.data(), tag.size());
    }
}
