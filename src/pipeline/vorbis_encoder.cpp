#include "pipeline/vorbis_encoder.h"

#include "pipeline/binary_file.h"
#include "pipeline/pipeline_exception.h"

#include <vorbis/vorbisenc.h>

#include <string>

namespace {

// libvorbisenc takes managed rates in any order and writes a stream whose
// bounds contradict each other, so they are checked here (-1: not set).
void CheckManagedRates(const VorbisSettings& Settings)
{
    auto check = [](int Lower, const char* LowerName, int Upper, const char* UpperName) {
        if (Lower > 0 && Upper > 0 && Lower > Upper)
            throw EACSException(std::string("The ") + LowerName + " Ogg Vorbis bit rate (" + std::to_string(Lower)
                                + " bit/s) is above the " + UpperName + " bit rate (" + std::to_string(Upper) + " bit/s)");
    };
    check(Settings.MinimumBps, "minimum", Settings.NominalBps, "nominal");
    check(Settings.NominalBps, "nominal", Settings.MaximumBps, "maximum");
    check(Settings.MinimumBps, "minimum", Settings.MaximumBps, "maximum");
}

} // namespace

VorbisEncoder::VorbisEncoder(const VorbisSettings& Settings, const std::vector<VorbisComment>& Comments, int Serial)
{
    if (!Settings.QualityMode)
        CheckManagedRates(Settings);
    vorbis_info_init(&Info);
    vorbis_comment_init(&Comment);
    int result = Settings.QualityMode
        ? vorbis_encode_setup_vbr(&Info, Settings.Channels, Settings.SampleRate, Settings.Quality)
        : vorbis_encode_init(&Info, Settings.Channels, Settings.SampleRate, Settings.MaximumBps, Settings.NominalBps,
                             Settings.MinimumBps);
    if (result == 0 && Settings.QualityMode)
        result = vorbis_encode_setup_init(&Info);
    // A set-up that libvorbisenc refuses would leave the analysis state unusable.
    if (result != 0 || vorbis_analysis_init(&Dsp, &Info) != 0) {
        vorbis_comment_clear(&Comment);
        vorbis_info_clear(&Info);
        throw EACSException("The Vorbis encoder does not accept these settings");
    }
    DspReady = true;
    for (const auto& [tag, contents] : Comments)
        vorbis_comment_add_tag(&Comment, tag.constData(), contents.constData());
    vorbis_block_init(&Dsp, &Block);
    BlockReady = true;
    ogg_stream_init(&Stream, Serial);
    StreamReady = true;
}

VorbisEncoder::~VorbisEncoder()
{
    if (StreamReady)
        ogg_stream_clear(&Stream);
    if (BlockReady)
        vorbis_block_clear(&Block);
    if (DspReady)
        vorbis_dsp_clear(&Dsp);
    vorbis_comment_clear(&Comment);
    vorbis_info_clear(&Info);
}

void VorbisEncoder::WritePage(BinaryFile& File, const ogg_page& Page)
{
    File.Write(Page.header, static_cast<size_t>(Page.header_len));
    File.Write(Page.body, static_cast<size_t>(Page.body_len));
}

void VorbisEncoder::WriteHeaders(BinaryFile& File)
{
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&Dsp, &Comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&Stream, &identification);
    ogg_stream_packetin(&Stream, &comments);
    ogg_stream_packetin(&Stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&Stream, &page) != 0)
        WritePage(File, page);
}

void VorbisEncoder::Drain(BinaryFile& File)
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&Dsp, &Block) == 1) {
        vorbis_analysis(&Block, nullptr);
        vorbis_bitrate_addblock(&Block);
        while (vorbis_bitrate_flushpacket(&Dsp, &packet) == 1) {
            ogg_stream_packetin(&Stream, &packet);
            while (!PageEos && ogg_stream_pageout(&Stream, &page) != 0) {
                WritePage(File, page);
                PageEos = ogg_page_eos(&page) != 0;
            }
        }
    }
}

void VorbisEncoder::Wrote(int Frames)
{
    if (Frames == 0)
        InputEnded = true;
    vorbis_analysis_wrote(&Dsp, Frames);
}

void VorbisEncoder::Finish(BinaryFile& File)
{
    if (PageEos)
        return;
    if (!InputEnded)
        Wrote(0);
    Drain(File);
}
