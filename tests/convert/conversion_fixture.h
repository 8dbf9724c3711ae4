// What the conversion tests share: an observer that waits in an event loop, and a fixture that
// makes the small General MIDI font the default of every stream.
#pragma once

#include "convert/core/conversion.h"

#include "midi_builder.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace sonbrook::test {

class Waiter : public ConversionObserver {
public:
    void wait(int milliseconds) override
    {
        QEventLoop loop;
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

class SmallFontTest : public testing::Test {
protected:
    void SetUp() override
    {
        font_ = BASS_MIDI_FontInit(kSmallFont, 0);
        const BASS_MIDI_FONT entry{font_, -1, 0};
        ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &entry, 1));
    }
    void TearDown() override { BASS_MIDI_FontFree(font_); }

    HSOUNDFONT font_ = 0;
};

} // namespace sonbrook::test
