// The desktop program's windows, created in start-up order and alive until the end.
#pragma once

#include "shell/forms/forms.h"
#include "shell/forms/main_window.h"

#include <memory>

namespace sonbrook {

class Program {
public:
    explicit Program(ProgramPaths paths);
    // Closes the main window if it is still open, which releases the engine.
    ~Program();

    // Creates the main window and starts the engine, then the other windows, then reads
    // the settings. False when the engine is unusable: the program must end.
    bool start();

    Forms forms;

private:
    ProgramPaths paths_;
    std::unique_ptr<TForm1> form1_;
    std::unique_ptr<TForm2> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TForm4> form4_;
};

} // namespace sonbrook
