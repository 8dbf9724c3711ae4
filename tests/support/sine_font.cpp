/*
 * Builds a whole SoundFont file in memory and writes it to disk. writeSine renders one second of a
 * sine and encodes it as Ogg Vorbis or as 16-bit PCM. It then fills each pdta record table by hand
 * and nests everything in RIFF and LIST chunks through chunk and list. Each table holds one real
 * record followed by its terminal record, and the bag indices point into the generator tables. The
 * two public writers differ only in the encoding, which sets the ifil version, the sample end in
 * shdr and the sample type.
 */
#include "sine_font.h"

#include "midi_builder.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace sonbrook::test {

namespace {

constexpr int kRate = 44100;
constexpr uint16_t kSampleTypeMono = 1, kSampleTypeVorbis = 0x10;
constexpr uint16_t kGenInstrument = 41, kGenSampleId = 53, kGenRootKey = 58;

using Bytes = std::vector<uint8_t>;

// Little-endian, low byte first: 0x1234 becomes 34 12. Bits above the low 16 are dropped.
void put16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(Bytes& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Names are fixed 20-byte fields. strncpy copies at most 19 characters, so the last byte always
// stays zero, and shorter names are zero-padded.
void putName(Bytes& out, const char* name)
{
    char field[20] = {};
    std::strncpy(field, name, sizeof field - 1);
    out.insert(out.end(), field, field + sizeof field);
}

// The size field counts only the body, not the pad byte added for an odd size. A 5-byte body gives
// 14 bytes out, with size 5.
Bytes chunk(const char* id, const Bytes& body)
{
    Bytes out(id, id + 4);
    put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

// The four-character list type opens the body, so the LIST size counts it plus every nested chunk.
Bytes list(const char* type, const std::vector<Bytes>& chunks)
{
    Bytes body(type, type + 4);
    for (const Bytes& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    return chunk("LIST", body);
}

// The samples as one Ogg Vorbis stream, as an SF3 font keeps each sample.
Bytes vorbisOf(const std::vector<float>& samples)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, kRate, 0.6f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr failed");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);
    Bytes out;
    ogg_page page;
    // pageout yields only full pages, while flush forces out whatever is buffered. Flushing after
    // the three headers makes the audio start on a fresh page, and the last flush empties the
    // stream after the final packet.
    auto drain = [&](bool flush) {
        while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, commentPacket, codebooks;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentPacket);
    ogg_stream_packetin(&stream, &codebooks);
    drain(true);
    // The stream is mono, so only buffer[0] is filled.
    float** buffer = vorbis_analysis_buffer(&dsp, int(samples.size()));
    std::copy(samples.begin(), samples.end(), buffer[0]);
    vorbis_analysis_wrote(&dsp, int(samples.size()));
    // A write of zero samples marks the end of input, so blockout goes on to return the last
    // blocks.
    vorbis_analysis_wrote(&dsp, 0);
    ogg_packet packet;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        while (vorbis_bitrate_flushpacket(&dsp, &packet))
            ogg_stream_packetin(&stream, &packet);
        drain(false);
    }
    drain(true);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// PCM samples are followed by 46 zero points, as SoundFont 2 asks.
Bytes pcmOf(const std::vector<float>& samples)
{
    Bytes out;
    for (float x : samples)
        put16(out, uint16_t(int16_t(std::lround(x * 32767))));
    // Each zero point is two bytes.
    out.resize(out.size() + 2 * 46, 0);
    return out;
}

std::string writeSine(const std::string& path, double frequency, int rootKey, bool vorbis)
{
    // kRate samples make exactly one second, and amplitude 0.5 keeps the wave well inside full
    // scale.
    std::vector<float> sine(kRate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / kRate));
    const Bytes smpl = vorbis ? vorbisOf(sine) : pcmOf(sine);

    // pmod and imod each hold only the 10-byte all-zero terminal record.
    Bytes ifil, phdr, pbag, pmod(10, 0), pgen, inst, ibag, imod(10, 0), igen, shdr;
    put16(ifil, vorbis ? 3 : 2); // version 3: compressed samples
    put16(ifil, 1);
    putName(phdr, "Sine");
    put16(phdr, 0); // program
    put16(phdr, 0); // bank
    // The terminal EOP record below gives bag 1, so this preset owns only bag 0.
    put16(phdr, 0); // first zone
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
    putName(phdr, "EOP");
    put16(phdr, 0);
    put16(phdr, 0);
    put16(phdr, 1);
    put32(phdr, 0);
    put32(phdr, 0);
    put32(phdr, 0);
    // Each bag pairs a generator index with a modulator index. Starting the terminal bag at
    // generator 1 gives the preset zone exactly the one pgen record.
    for (uint32_t gen : {0u, 1u}) { // one zone, then the end
        put16(pbag, gen);
        put16(pbag, 0);
    }
    // pgen holds one Instrument generator pointing at instrument 0, then a 4-byte zero terminal
    // record.
    put16(pgen, kGenInstrument);
    put16(pgen, 0);
    put32(pgen, 0);
    putName(inst, "Sine");
    put16(inst, 0);
    putName(inst, "EOI");
    put16(inst, 1);
    // The instrument zone spans igen records 0 and 1, and the terminal bag starts at 2.
    for (uint32_t gen : {0u, 2u}) {
        put16(ibag, gen);
        put16(ibag, 0);
    }
    put16(igen, kGenRootKey);
    put16(igen, uint16_t(rootKey));
    put16(igen, kGenSampleId); // the sample comes last in its zone
    put16(igen, 0);
    put32(igen, 0);
    // A compressed sample's start and end are byte offsets of its stream in "smpl", a PCM
    // sample's are points.
    putName(shdr, "Sine");
    // The start is 0, and the loop start and end are both 0, so nothing is looped.
    put32(shdr, 0);
    put32(shdr, vorbis ? uint32_t(smpl.size()) : uint32_t(sine.size()));
    put32(shdr, 0);
    put32(shdr, 0);
    put32(shdr, kRate);
    // The header's original pitch takes only the low byte of rootKey.
    shdr.push_back(uint8_t(rootKey));
    shdr.push_back(0); // pitch correction
    put16(shdr, 0);    // no linked sample
    put16(shdr, vorbis ? kSampleTypeMono | kSampleTypeVorbis : kSampleTypeMono);
    putName(shdr, "EOS");
    // The terminal EOS header is its 20-byte name plus 26 zero bytes, filling a 46-byte record.
    shdr.resize(shdr.size() + 26, 0);

    const Bytes info = list("INFO", {chunk("ifil", ifil), chunk("isng", Bytes{'E', 'M', 'U', '8', '0', '0', '0', 0}),
                                     chunk("INAM", Bytes{'S', 'i', 'n', 'e', 0, 0})});
    const Bytes sdta = list("sdta", {chunk("smpl", smpl)});
    const Bytes pdta = list("pdta", {chunk("phdr", phdr), chunk("pbag", pbag), chunk("pmod", pmod), chunk("pgen", pgen),
                                     chunk("inst", inst), chunk("ibag", ibag), chunk("imod", imod), chunk("igen", igen),
                                     chunk("shdr", shdr)});
    // The form type sfbk comes first, then the INFO, sdta and pdta lists in that order.
    Bytes body{'s', 'f', 'b', 'k'};
    for (const Bytes* part : {&info, &sdta, &pdta})
        body.insert(body.end(), part->begin(), part->end());
    Bytes riff = chunk("RIFF", body);
    writeFile(path, riff);
    return path;
}

} // namespace

std::string writeSineSf3(const std::string& path, double frequency, int rootKey)
{
    return writeSine(path, frequency, rootKey, true);
}

std::string writeSineSf2(const std::string& path, double frequency, int rootKey)
{
    return writeSine(path, frequency, rootKey, false);
}

} // namespace sonbrook::test
