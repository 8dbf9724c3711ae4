// At a larger font every window still shows its texts whole, in both languages: no control
// is squeezed below the room its text needs.
#include "program_fixture.h"

#include "shell/controls/panel_status_bar.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace sonbrook::test {
namespace {

class WindowFitTest : public ProgramTest {
protected:
    void SetUp() override
    {
        previousFont_ = QApplication::font();
        QFont large = previousFont_;
        large.setPointSize(12);
        QApplication::setFont(large);
        ProgramTest::SetUp();
        start();
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        QApplication::setFont(previousFont_);
    }

    // Shows the window and checks each control that carries a text.
    static void expectTextsWhole(QWidget* window)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        auto check = [window](QWidget* control, const QString& text) {
            if (!control->isVisibleTo(window) || text.isEmpty())
                return;
            QSize needed = control->minimumSizeHint();
            // A push button's least width is a style's matter; its text must fit.
            if (qobject_cast<QPushButton*>(control))
                needed.setWidth(control->fontMetrics().horizontalAdvance(shownMenuText(text)));
            EXPECT_GE(control->width(), needed.width())
                << window->objectName().toStdString() << " " << control->objectName().toStdString() << " \""
                << text.toStdString() << "\"";
            EXPECT_GE(control->height(), needed.height())
                << window->objectName().toStdString() << " " << control->objectName().toStdString() << " \""
                << text.toStdString() << "\"";
        };
        for (QLabel* label : window->findChildren<QLabel*>())
            check(label, label->text());
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            check(button, button->text());
        for (QGroupBox* group : window->findChildren<QGroupBox*>())
            check(group, group->title());
        window->hide();
    }

private:
    QFont previousFont_;
};

TEST_F(WindowFitTest, EveryTextFitsAtATwelvePointFontInBothLanguages)
{
    form1().addmidifiles({folder.path()}); // the status bar's longest text
    for (const bool french : {true, false}) {
        SCOPED_TRACE(french ? "fr" : "en");
        french ? form1().lang2fr() : form1().lang2en();
        form1().StatusBar1->setPanelText(0, french ? "12 fichiers" : "12 files");
        expectTextsWhole(&form1());
        for (QRadioButton* format : {form2().Wav, form2().Mp3, form2().ogg, form2().Flac, form2().Opus}) {
            SCOPED_TRACE(format->objectName().toStdString());
            format->click();
            expectTextsWhole(&form2());
        }
        expectTextsWhole(&form3());
        expectTextsWhole(&form4());
    }
}

} // namespace
} // namespace sonbrook::test
