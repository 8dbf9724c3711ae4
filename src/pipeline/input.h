// Sources of PCM for the pipeline. Data is pulled: a consumer (an output's worker
// thread, or a converter) begins a read cycle, asks for blocks with ReadAudio
// until it returns 0, and ends the cycle.
//
// A new kind of source (for example one that pulls straight from the synthesiser
// engine instead of a WAV file) derives from TACSInput and:
//  - reports its format with SampleBits, ChannelCount and SamplesPerSecond;
//  - in BeginReading sets FTotalBytes (or -1 when the length is unknown),
//    FBytesDelivered to 0 and FReading to true; in EndReading clears FReading;
//  - in ReadAudio raises EACSException when FReading is false, copies up to
//    BufferSize bytes of interleaved little-endian PCM, adds the count to
//    FBytesDelivered and returns it, 0 only at the end of the data;
//  - calls NotifyRemoval() first thing in its destructor, so that consumers
//    let go of it before any of its own members are destroyed.
// ReadAudio runs on the consumer's worker thread; the other operations on the
// thread that starts the output.
#pragma once

#include "pipeline/binary_file.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <memory>

class TACSInput : public QObject {
    Q_OBJECT

public:
    explicit TACSInput(QObject* Owner = nullptr);
    ~TACSInput() override;

    virtual int SampleBits() = 0;
    virtual int ChannelCount() = 0;
    virtual int SamplesPerSecond() = 0;
    // The speaker positions of the channels, as WAVE_FORMAT_EXTENSIBLE's channel mask
    // (bit 0 front left, 1 front right, 2 front centre, 3 LFE, ...); 0 when not known.
    virtual uint32_t ChannelMask() { return 0; }
    // Whole seconds; 0 when no length is available.
    virtual int DurationSeconds();
    virtual int32_t ReadAudio(void* Buffer, int32_t BufferSize) = 0;
    // Ends a read cycle whatever state it is in.
    virtual void AbandonReading();
    virtual void BeginReading() = 0;
    virtual void EndReading() = 0;

    // PCM bytes handed out by ReadAudio since reading began.
    int32_t BytesDelivered() const { return FBytesDelivered; }
    // PCM bytes this read cycle will deliver; -1 when the input cannot announce it.
    int32_t TotalBytes() const { return FTotalBytes; }
    bool Reading() const { return FReading; }

signals:
    // The input is going away; every consumer drops it (through its AssignInput).
    void Removing(TACSInput* Input);

protected:
    void NotifyRemoval();
    // Copies what is left of the block [BufferNext, BufferLast) into Buffer, at most
    // BufferSize bytes, and advances BufferNext; returns the count.
    int32_t HandOut(const uint8_t* Block, void* Buffer, int32_t BufferSize);

    // Written by the reading thread, read by progress queries on any thread.
    std::atomic<int32_t> FBytesDelivered{0};
    std::atomic<int32_t> FTotalBytes{0};
    std::atomic<bool> FReading{false};
    // The block buffer of a concrete input: BufferNext is the index of the next
    // unread byte, BufferLast the index just past the last valid one; the block
    // is used up when BufferNext reaches BufferLast.
    int32_t BufferNext = 0;
    int32_t BufferLast = 0;
};

// A source that reads a stream of bytes.
class TACSStreamedInput : public TACSInput {
    Q_OBJECT

public:
    using TACSInput::TACSInput;

protected:
    std::unique_ptr<BinaryFile> SourceStream;
};
