/*
 * Wraps one libvorbis encoder and libogg stream. The constructor checks managed rates, sets up the
 * encoder in quality or managed mode and then sets up the analysis, block and stream states. A
 * caller writes the headers first, so they come before any audio page. It then repeats Buffer,
 * Wrote and Drain for each block and ends with Finish. The destructor clears the states whose
 * ready flags are set.
 */
#include "pipeline/vorbis_encoder.h"

#include "pipeline/binary_file.h"
#include "pipeline/pipeline_exception.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <string>

namespace {

// libvorbisenc takes managed rates in any order and writes a stream whose
// bounds contradict each other, so they are checked here (-1: not set).
void CheckManagedRates(const VorbisSettings& Settings)
{
    auto check = [](int Lower, const char* LowerName, int Upper, const char* UpperName) {
        // Rates of -1 are unset and skip the check; for example, a minimum of 128000 with a
        // nominal of 96000 raises the minimum-above-nominal error.
        if (Lower > 0 && Upper > 0 && Lower > Upper)
            throw EACSException(std::string("The ") + LowerName + " Ogg Vorbis bit rate (" + std::to_string(Lower)
                                + " bit/s) is above the " + UpperName + " bit rate (" + std::to_string(Upper)
                                + " bit/s)");
    };
    check(Settings.MinimumBps, "minimum", Settings.NominalBps, "nominal");
    check(Settings.NominalBps, "nominal", Settings.MaximumBps, "maximum");
    // Needed when the nominal rate is unset, because then the two checks above both skip.
    check(Settings.MinimumBps, "minimum", Settings.MaximumBps, "maximum");
}

void WritePage(BinaryFile& File, const ogg_page& Page)
{
    File.Write(Page.header, static_cast<size_t>(Page.header_len));
    File.Write(Page.body, static_cast<size_t>(Page.body_len));
}

} // namespace

struct VorbisEncoder::State {
    vorbis_info Info;
    vorbis_comment Comment;
    vorbis_dsp_state Dsp;
    vorbis_block Block;
    ogg_stream_state Stream;
    bool DspReady = false;
    bool BlockReady = false;
    bool StreamReady = false;
};

VorbisEncoder::VorbisEncoder(const VorbisSettings& Settings, const std::vector<VorbisComment>& Comments, int Serial)
    : S(std::make_unique<State>())
{
    if (!Settings.QualityMode)
        CheckManagedRates(Settings);
    vorbis_info_init(&S->Info);
    vorbis_comment_init(&S->Comment);
    // Quality mode needs a second set-up call, made below; vorbis_encode_init completes managed
    // set-up in one call.
    int result = Settings.QualityMode
                     ? vorbis_encode_setup_vbr(&S->Info, Settings.Channels, Settings.SampleRate, Settings.Quality)
                     : vorbis_encode_init(&S->Info, Settings.Channels, Settings.SampleRate, Settings.MaximumBps,
                                          Settings.NominalBps, Settings.MinimumBps);
    if (result == 0 && Settings.QualityMode)
        result = vorbis_encode_setup_init(&S->Info);
    // A set-up that libvorbisenc refuses would leave the analysis state unusable.
    if (result != 0 || vorbis_analysis_init(&S->Dsp, &S->Info) != 0) {
        // The constructor is failing, so the destructor will not run; only the info and comment
        // are set up at this point, and they are cleared here.
        vorbis_comment_clear(&S->Comment);
        vorbis_info_clear(&S->Info);
        throw EACSException("The Vorbis encoder does not accept these settings");
    }
    S->DspReady = true;
    for (const auto& [tag, contents] : Comments)
        vorbis_comment_add_tag(&S->Comment, tag.constData(), contents.constData());
    vorbis_block_init(&S->Dsp, &S->Block);
    S->BlockReady = true;
    ogg_stream_init(&S->Stream, Serial);
    S->StreamReady = true;
}

VorbisEncoder::~VorbisEncoder()
{
    if (S->StreamReady)
        ogg_stream_clear(&S->Stream);
    if (S->BlockReady)
        vorbis_block_clear(&S->Block);
    if (S->DspReady)
        vorbis_dsp_clear(&S->Dsp);
    vorbis_comment_clear(&S->Comment);
    vorbis_info_clear(&S->Info);
}

void VorbisEncoder::WriteHeaders(BinaryFile& File)
{
    ogg_packet identification, comments, codebooks;
    vorbis_analysis_headerout(&S->Dsp, &S->Comment, &identification, &comments, &codebooks);
    ogg_stream_packetin(&S->Stream, &identification);
    ogg_stream_packetin(&S->Stream, &comments);
    ogg_stream_packetin(&S->Stream, &codebooks);
    ogg_page page;
    // Flushing rather than paging out puts the headers on pages of their own, even when those
    // pages are not full.
    while (ogg_stream_flush(&S->Stream, &page) != 0)
        WritePage(File, page);
}

float** VorbisEncoder::Buffer(int Frames)
{
    return vorbis_analysis_buffer(&S->Dsp, Frames);
}

void VorbisEncoder::Drain(BinaryFile& File)
{
    ogg_packet packet;
    ogg_page page;
    while (vorbis_analysis_blockout(&S->Dsp, &S->Block) == 1) {
        vorbis_analysis(&S->Block, nullptr);
        vorbis_bitrate_addblock(&S->Block);
        while (vorbis_bitrate_flushpacket(&S->Dsp, &packet) == 1) {
            ogg_stream_packetin(&S->Stream, &packet);
            // Once the page marked as the last one is written, no further page is written.
            while (!PageEos && ogg_stream_pageout(&S->Stream, &page) != 0) {
                WritePage(File, page);
                PageEos = ogg_page_eos(&page) != 0;
            }
        }
    }
}

void VorbisEncoder::Wrote(int Frames)
{
    // Recorded so that Finish does not signal the end a second time.
    if (Frames == 0)
        InputEnded = true;
    vorbis_analysis_wrote(&S->Dsp, Frames);
}

void VorbisEncoder::Finish(BinaryFile& File)
{
    // Makes Finish a no-op once the last page is out; otherwise it signals the end of input if
    // needed and drains the rest.
    if (PageEos)
        return;
    if (!InputEnded)
        Wrote(0);
    Drain(File);
}
