// TForm4, the small tool window that holds the output folder and the "Convertir" button.
#pragma once

#include "shell/forms.h"

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace sonbrook {

class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(Forms& forms);

    QGroupBox* GroupBox2; // "Répertoire de sortie"
    QLineEdit* Edit1;     // output folder, mirrors the options dialog's
    QPushButton* Button1; // browse for the folder
    QPushButton* Button2; // "Convertir"

    // "...": a folder chosen here goes into this window only.
    void Button1Click();
    // "Convertir": the options dialog takes this window's folder, then the checked rows convert.
    void Button2Click();

private:
    Forms& forms;
};

} // namespace sonbrook
