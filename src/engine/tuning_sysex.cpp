/*
 * Parses SysEx bodies, with F0 and any closing F7 removed, into MIDI Tuning Standard changes, and
 * recognises the GM, GS and XG messages that reset channels. Both entry points first match the
 * device byte, then check exact lengths and seven-bit data before reading. Any mismatch gives
 * nullopt or false.
 */
#include "tuning_sysex.h"

namespace sonbrook {

namespace {

constexpr uint8_t kAllDevices = 0x7F;
constexpr uint8_t kNonRealtime = 0x7E, kRealtime = 0x7F;
constexpr uint8_t kTuning = 0x08;
constexpr uint8_t kNoteChange = 0x02, kNoteChangeInBank = 0x07, kOctave1Byte = 0x08, kOctave2Byte = 0x09;
constexpr uint32_t kNoChange = 0x7F << 14 | 0x3FFF; // a key's three bytes 7F 7F 7F

bool forUs(uint8_t device, uint8_t deviceId)
{
    // An id of 0x7F accepts every device byte, and a message addressed to 0x7F reaches any id.
    return device == deviceId || device == kAllDevices || deviceId == kAllDevices;
}

bool allSevenBit(std::span<const uint8_t> bytes)
{
    for (uint8_t b : bytes)
        if (b & 0x80)
            return false;
    return true;
}

std::optional<TuningChange> noteChange(std::span<const uint8_t> body, bool inBank)
{
    // Header, then four bytes per key, the count of which the header gives.
    const size_t header = inBank ? 7 : 6;
    // The length must match the count exactly. For example, one key in bank form takes 7 + 4 = 11
    // bytes.
    if (body.size() < header + 4 || !allSevenBit(body.subspan(4, header - 4))
        || body.size() != size_t(body[header - 1]) * 4 + header)
        return std::nullopt;
    TuningChange change;
    change.bank = inBank ? body[4] : 0;
    change.program = body[header - 2];
    for (size_t at = header; at < body.size(); at += 4) {
        // Seven-bit bytes keep each key below 128.
        if (!allSevenBit(body.subspan(at, 4)))
            return std::nullopt;
        // Semitone 60 with fraction bytes 40 00 (8192) gives 6000 + 50 = 6050 cents.
        const uint32_t pitch = uint32_t(body[at + 1]) << 14 | uint32_t(body[at + 2]) << 7 | body[at + 3];
        if (pitch != kNoChange)
            change.notes.emplace_back(body[at], body[at + 1] * 100.0 + (pitch & 0x3FFF) * 100.0 / 16384.0);
    }
    // If every key reads 7F 7F 7F, nothing changes, so no change is returned.
    if (change.notes.empty())
        return std::nullopt;
    return change;
}

std::optional<TuningChange> octaveChange(std::span<const uint8_t> body, bool twoBytes)
{
    // The body is four header bytes, three channel-mask bytes, then 12 offsets of one byte (19 in
    // all) or two bytes (31).
    if (body.size() != (twoBytes ? 31u : 19u) || !allSevenBit(body.subspan(4)))
        return std::nullopt;
    TuningChange change;
    change.kind = TuningChange::Kind::Octave;
    // Bits 0-1 of byte 4 are channels 14-15, byte 5 holds channels 7-13, and byte 6 holds channels
    // 0-6.
    change.channels = uint16_t((body[4] & 0x03) << 14 | body[5] << 7 | body[6]);
    // One-byte offsets are cents around 64. Two-byte offsets span 200 cents centred on 8192, so 00
    // 00 is -100 and 40 00 is 0.
    for (size_t i = 0; i < 12; ++i)
        change.octave[i] = twoBytes ? ((body[7 + 2 * i] << 7 | body[8 + 2 * i]) - 8192) * (200.0 / 16384.0)
                                    : double(int(body[7 + i]) - 64);
    return change;
}

// Roland's checksum as FluidSynth sums it, over the bytes as its signed chars.
bool rolandChecksumHolds(std::span<const uint8_t> body)
{
    // For example, bytes 40 00 7F 00 sum to 0xBF, and 0x80 - 0x3F = 0x41 is the checksum that
    // passes.
    int sum = 0;
    for (size_t i = 4; i + 1 < body.size(); ++i)
        sum += int8_t(body[i]);
    return 0x80 - (sum & 0x7F) == int8_t(body.back());
}

} // namespace

KeyPitches equalTemperament()
{
    KeyPitches pitches;
    for (size_t key = 0; key < pitches.size(); ++key)
        pitches[key] = double(key) * 100.0;
    return pitches;
}

std::optional<TuningChange> readTuningChange(std::span<const uint8_t> body, uint8_t deviceId)
{
    if (body.size() < 4 || (body[0] != kNonRealtime && body[0] != kRealtime) || !forUs(body[1], deviceId)
        || body[2] != kTuning)
        return std::nullopt;
    std::optional<TuningChange> change;
    switch (body[3]) {
    case kNoteChange:
    case kNoteChangeInBank:
        change = noteChange(body, body[3] == kNoteChangeInBank);
        break;
    case kOctave1Byte:
    case kOctave2Byte:
        change = octaveChange(body, body[3] == kOctave2Byte);
        break;
    default:
        break;
    }
    // This is set after parsing, so either kind of change records whether it arrived as realtime
    // (7F).
    if (change)
        change->realtime = body[0] == kRealtime;
    return change;
}

bool resetsChannels(std::span<const uint8_t> body, uint8_t deviceId)
{
    if (body.size() < 4 || !forUs(body[1], deviceId))
        return false;
    switch (body[0]) {
    case kNonRealtime: // GM or GM2 System On
        return body[2] == 0x09 && (body[3] == 0x01 || body[3] == 0x03);
    case 0x41: // Roland GS, data set: mode set (reset) to GS or GM
        return body.size() == 9 && body[2] == 0x42 && body[3] == 0x12 && rolandChecksumHolds(body) && body[4] == 0x40
               && body[5] == 0x00 && body[6] == 0x7F && (body[7] == 0x00 || body[7] == 0x7F);
    case 0x43: // Yamaha XG System On
        return body.size() == 7 && body[2] == 0x4C && body[3] == 0x00 && body[4] == 0x00
               && (body[5] == 0x7E || body[5] == 0x7F) && body[6] == 0x00;
    default:
        return false;
    }
}

} // namespace sonbrook
