// TForm3, the about box: the program's name, purpose and version, and the maker's site.
#pragma once

#include "shell/forms/forms.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace sonbrook {

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(Forms& forms);

    void JvLinkLabel1LinkClick(); // opens the maker's home page
    void Button1Click();          // hides the box

    // The designed size, grown where the texts need more room.
    void fitToTexts();

    QLabel* Label1;       // name and purpose, two lines
    QLabel* Label2;       // "Version 1.02" (from the build), what the update check compares
    QLabel* Label3;       // "Build"
    QLabel* Label4;       // "3"
    QLabel* JvLinkLabel1; // the maker's site
    QPushButton* Button1; // "Fermer"

protected:
    void showEvent(QShowEvent* event) override;

private:
    Forms& forms;
};

} // namespace sonbrook
