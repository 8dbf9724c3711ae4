// What the window code of every subsystem calls on the main window: the error handler of
// its handlers, the engine's error box and the pause that keeps the window alive.
#include "shell/forms/main_window.h"

#include "engine/engine.h"
#include "shell/controls/message_box.h"
#include "shell/core/pause.h"
#include "texts/message_texts.h"

#include <QTimer>

namespace sonbrook {

void TForm1::ApplicationEvents1Exception()
{
    Timer2->stop();
    Timer1->stop();
}

void TForm1::runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        qWarning("Sonbrook: %s", error.what());
        ApplicationEvents1Exception();
    } catch (...) {
        ApplicationEvents1Exception();
    }
}

void TForm1::basserror(const QString& text)
{
    showMessageBox(this, text + messageText(Message::ErrorCode, lang).arg(BASS_ErrorGetCode()));
}

void TForm1::pause(int milliseconds)
{
    pauseDispatching(milliseconds, stoprequested);
}

} // namespace sonbrook
