// What the conversion tests share: an observer that waits in an event loop, and a fixture that
// makes the small General MIDI font the default of every stream.
#pragma once

#include "convert/core/conversion.h"

#include "default_font.h"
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
        font_ = makeDefaultFont();
        ASSERT_NE(font_, 0u);
    }
    void TearDown() override { BASS_MIDI_FontFree(font_); }

    HSOUNDFONT font_ = 0;
};

} // namespace sonbrook::test
