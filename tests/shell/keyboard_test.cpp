// The main window without a mouse: shortcuts and the mnemonics of the menu bar and menus.
#include "program_fixture.h"

#include "player/windows/file_list_view.h"
#include "shell/core/web_address.h"
#include "shell/windows/url_opener.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <set>

namespace sonbrook::test {
namespace {

class KeyboardTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        previousOpener_ = setUrlOpener([this](const QUrl& url) {
            opened.append(url.toString());
            return true;
        });
        start();
        form1().show();
        form1().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
        form1().ListView1->setFocus();
    }

    void TearDown() override
    {
        ProgramTest::TearDown();
        setUrlOpener(previousOpener_);
    }

    // A key as the user types it in the file list, which has the focus.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form1().ListView1, key, modifiers);
    }

    // Alt and a letter on the menu bar, then a letter in the menu it opened.
    void throughMenus(char barLetter, char itemLetter)
    {
        QTest::keyClick(form1().ListView1, Qt::Key(Qt::Key_A + (barLetter - 'a')), Qt::AltModifier);
        QWidget* menu = QApplication::activePopupWidget();
        ASSERT_NE(menu, nullptr) << "Alt+" << barLetter << " opened no menu";
        QTest::keyClick(menu, Qt::Key(Qt::Key_A + (itemLetter - 'a')));
    }

    QStringList opened;

private:
    UrlOpener previousOpener_;
};

TEST_F(KeyboardTest, CtrlOOpensTheFileChooser)
{
    whileModal(
        [](QWidget* modal) {
            EXPECT_EQ(modal, QApplication::activeModalWidget());
            qobject_cast<QDialog*>(modal)->reject();
        },
        [&] { press(Qt::Key_O, Qt::ControlModifier); });
}

TEST_F(KeyboardTest, CtrlQQuits)
{
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form1().isVisible());
    EXPECT_TRUE(form1().stoprequested); // shutdown ran
}

TEST_F(KeyboardTest, F1OpensTheHelpPageOfTheInterfaceLanguage)
{
    press(Qt::Key_F1);
    form1().lang2en();
    press(Qt::Key_F1);
    EXPECT_EQ(opened, QStringList({helpPageAddress(Language::French), helpPageAddress(Language::English)}));
}

// Every menu of the bar and every entry of a menu has a letter of its own, in both languages.
TEST_F(KeyboardTest, EveryMenuAndEntryHasItsOwnMnemonic)
{
    auto expectOwnLetters = [](const QWidget* holder, const QList<QAction*>& actions) {
        std::set<int> letters;
        for (const QAction* action : actions) {
            if (action->isSeparator())
                continue;
            const QKeySequence letter = QKeySequence::mnemonic(action->text());
            EXPECT_FALSE(letter.isEmpty())
                << holder->objectName().toStdString() << ": " << action->text().toStdString();
            EXPECT_TRUE(letters.insert(letter[0].toCombined()).second)
                << holder->objectName().toStdString() << ": " << action->text().toStdString();
        }
    };
    for (const char* language : {"designed", "fr", "en"}) {
        SCOPED_TRACE(language);
        if (language == std::string("fr"))
            form1().lang2fr();
        else if (language == std::string("en"))
            form1().lang2en();
        expectOwnLetters(form1().menuBar(), form1().menuBar()->actions());
        for (const QMenu* menu :
             {form1().Fichier1, form1().Edition1, form1().Langue1, form1().Apropos1, form1().PopupMenu1})
            expectOwnLetters(menu, menu->actions());
    }
}

// "Cocher tout", "Tout cocher" and "Check everything" under the same menu.
TEST_F(KeyboardTest, AltReachesTheMenuBarAndALetterPicksTheEntry)
{
    QSignalSpy tickAll(form1().Cochertout1, &QAction::triggered);
    throughMenus('a', 't');
    form1().lang2fr();
    throughMenus('a', 't');
    form1().lang2en();
    throughMenus('a', 'e');
    EXPECT_EQ(tickAll.count(), 3);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
} // namespace sonbrook::test
