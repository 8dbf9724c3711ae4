// TForm4, the small tool window that holds the output folder and the "Convertir" button.
#pragma once

#include "shell/forms/forms.h"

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
    QLineEdit* Edit1;     // the output folder, the same as the options dialog's
    QPushButton* Button1; // browse for the folder
    QPushButton* Button2; // "Convertir"

    // "...": the chosen folder becomes the output folder.
    void Button1Click();
    // "Convertir": the ticked rows convert into the output folder.
    void Button2Click();

private:
    Forms& forms;
};

} // namespace sonbrook
