// Tests of the windows start the whole program on a program folder of their own, with
// message boxes answered and recorded instead of shown.
#pragma once

#include "convert/windows/output_folder_window.h"
#include "shell/controls/message_box.h"
#include "shell/core/settings_file.h"
#include "shell/forms/about_box.h"
#include "shell/forms/options_dialog.h"
#include "shell/windows/program.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace sonbrook::test {

inline const QString kRealFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");

// A menu text as the menu shows it: without the "&" that marks its mnemonic.
inline QString shownMenuText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

class ProgramTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previousHandler_ = setMessageBoxHandler([this](const MessageBoxRequest& request) {
            messages.push_back(request);
            return answer;
        });
    }

    void TearDown() override
    {
        program.reset();
        setMessageBoxHandler(previousHandler_);
    }

    // The user's settings folder; the program folder holds the defaults.
    QString settingsFolder() const { return folder.path() + "/settings"; }
    QString settingsPath() const { return settingsFilePath(settingsFolder()); }

    void writeSettings(const QStringList& lines) const { writeLines(settingsPath(), lines); }

    static void writeLines(const QString& path, const QStringList& lines)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (const QString& line : lines)
            file.write(line.toUtf8() + "\r\n");
    }

    QByteArray settingsBytes() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Starts (or restarts) the program on the test's folder.
    void start()
    {
        program.reset();
        program = std::make_unique<Program>(ProgramPaths{folder.path(), settingsFolder()});
        ASSERT_TRUE(program->start());
    }

    TForm1& form1() const { return *program->forms.Form1; }
    TForm2& form2() const { return *program->forms.Form2; }
    TForm3& form3() const { return *program->forms.Form3; }
    TForm4& form4() const { return *program->forms.Form4; }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& m : messages)
            texts.append(m.text);
        return texts;
    }

    // Runs `answer` on the modal dialog that `open` shows, once it is up.
    static void whileModal(const std::function<void(QWidget*)>& answer, const std::function<void()>& open)
    {
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget(); modal && !answered) {
                answered = true;
                answer(modal);
                if (modal->isVisible()) {
                    ADD_FAILURE() << "the dialog stayed open";
                    qobject_cast<QDialog*>(modal)->reject();
                }
            }
        });
        poll.start(10);
        open();
        EXPECT_TRUE(answered);
    }

    // Types into a file dialog's name field, as a user would, and confirms.
    static void typeAndAccept(QWidget* modal, const QString& text)
    {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(text);
        static_cast<QDialog*>(dialog)->accept();
    }

    QTemporaryDir folder;
    std::unique_ptr<Program> program;
    std::vector<MessageBoxRequest> messages;
    QMessageBox::StandardButton answer = QMessageBox::Ok; // the button every box is answered with

private:
    MessageBoxHandler previousHandler_;
};

} // namespace sonbrook::test
