#include "shell/windows/program.h"

#include "convert/windows/output_folder_window.h"
#include "shell/forms/about_box.h"
#include "shell/forms/options_dialog.h"

#include <QAction>

namespace sonbrook {

Program::Program(ProgramPaths paths) : paths_(std::move(paths)) {}

Program::~Program()
{
    if (form1_)
        form1_->close();
}

bool Program::start()
{
    form1_ = std::make_unique<TForm1>(forms, paths_);
    forms.Form1 = form1_.get();
    if (!form1_->FormCreate())
        return false;
    form2_ = std::make_unique<TForm2>(forms);
    forms.Form2 = form2_.get();
    form3_ = std::make_unique<TForm3>(forms);
    forms.Form3 = form3_.get();
    form4_ = std::make_unique<TForm4>(forms);
    forms.Form4 = form4_.get();
    // Escape stops a conversion from the windows that start one, not only from the main window;
    // while none runs the command is off and Escape closes the options dialog as before.
    for (QWidget* window : {static_cast<QWidget*>(form2_.get()), static_cast<QWidget*>(form4_.get())})
        window->addAction(form1_->Arreterlaconversion1);
    // An error while reading the settings ends start-up's reading there, as in a handler.
    form1_->runGuarded([this] { form1_->initsoft(); });
    form1_->runGuarded([this] { form1_->restoreSession(); });
    return true;
}

} // namespace sonbrook
