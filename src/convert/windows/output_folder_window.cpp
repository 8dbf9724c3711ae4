/*
 * Builds the small tool window that holds an output-folder edit, a browse button and the Convertir
 * button. Its edit is kept in step with the options dialog's folder edit in both directions. Both
 * button clicks run through the main window's runGuarded: browsing replaces the edit's text only
 * when a folder comes back, and Convertir hands over to the main window's convertall. The
 * constructor reads and connects to forms.Form2, so the options dialog must exist before this
 * window is built.
 */
#include "convert/windows/output_folder_window.h"

#include "shell/controls/record_folder_dialog.h"
#include "shell/forms/main_window.h"
#include "shell/forms/options_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonbrook {

TForm4::TForm4(Forms& forms) : forms(forms)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    GroupBox2 = new QGroupBox(QStringLiteral("Répertoire de sortie"), this);
    GroupBox2->setObjectName("GroupBox2");
    Edit1 = new QLineEdit(GroupBox2);
    Edit1->setObjectName("Edit1");
    Button1 = new QPushButton(QStringLiteral("..."), GroupBox2);
    Button1->setObjectName("Button1");
    Button1->setFixedWidth(28);
    auto* folder = new QHBoxLayout(GroupBox2);
    folder->setContentsMargins(6, 2, 6, 6);
    folder->setSpacing(3);
    folder->addWidget(Edit1);
    folder->addWidget(Button1);

    Button2 = new QPushButton(QStringLiteral("Convertir"), this);
    Button2->setObjectName("Button2");
    Button2->setMinimumWidth(100);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 8);
    column->addWidget(GroupBox2);
    column->addStretch(1);
    column->addWidget(Button2, 0, Qt::AlignHCenter);

    // One output folder: this edit and the options dialog's show and edit the same text, so
    // what the user typed last, in either window, is what the conversion uses.
    QLineEdit* options = forms.Form2->Edit1;
    // Starts from the options dialog's current text, since the connections below carry only later
    // changes.
    Edit1->setText(options->text());
    connect(options, &QLineEdit::textChanged, Edit1, [this](const QString& text) {
        // Setting only on a difference ends the exchange after one round: the echo from the other
        // edit finds the same text and does nothing.
        if (Edit1->text() != text)
            Edit1->setText(text);
    });
    connect(Edit1, &QLineEdit::textChanged, options, [options](const QString& text) {
        if (options->text() != text)
            options->setText(text);
    });
    setFixedSize(216, 112);

    // this->forms names the member; the constructor's parameter of the same name is not captured
    // by the lambda.
    connect(Button1, &QPushButton::clicked, this,
            [this] { this->forms.Form1->runGuarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { this->forms.Form1->runGuarded([this] { Button2Click(); }); });
}

void TForm4::Button1Click()
{
    // The dialog opens at the current text; when it returns no folder the edit is left as it is,
    // and a chosen one also reaches the options dialog through the connection above.
    if (const auto folder = chooseRecordFolder(this, forms.Form1->lang, Edit1->text()))
        Edit1->setText(*folder);
}

void TForm4::Button2Click()
{
    forms.Form1->convertall();
}

} // namespace sonbrook
