// The list, the output volume, "Karaoke" and "Rejouer" survive a restart, kept in a file of
// their own beside the settings file.
#include "program_fixture.h"

#include "midi_builder.h"
#include "player/windows/file_list_view.h"
#include "shell/controls/panel_status_bar.h"
#include "shell/core/session_file.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QSlider>

namespace sonbrook::test {
namespace {

class SessionTest : public ProgramTest {
protected:
    QString song(const std::string& name)
    {
        MidiBuilder b;
        b.track().note(0, 60, 100, 960);
        return QString::fromStdString(b.save(dir.file(name)));
    }
    QStringList paths()
    {
        QStringList all;
        for (int row = 0; row < form1().ListView1->rowCount(); ++row)
            all << form1().ListView1->item(row, 2)->text();
        return all;
    }
    QList<bool> ticks()
    {
        QList<bool> all;
        for (int row = 0; row < form1().ListView1->rowCount(); ++row)
            all << (form1().ListView1->item(row, 0)->checkState() == Qt::Checked);
        return all;
    }

    TempDir dir;
};

TEST_F(SessionTest, TheListItsTicksTheVolumeKaraokeAndRejouerComeBackAndAMissingFileIsDroppedAndTold)
{
    start();
    const QString a = song("a.mid"), b = song("b.mid"), c = song("c.mid");
    form1().addmidifiles({a, b, c});
    form1().ListView1->item(2, 0)->setCheckState(Qt::Unchecked);
    form1().RxSlider3->setValue(70);
    form2().CheckBox1->setChecked(true);
    form2().CheckBox3->setChecked(true);
    start(); // closes the program and starts it again
    EXPECT_EQ(paths(), QStringList({a, b, c}));
    EXPECT_EQ(ticks(), QList<bool>({true, true, false}));
    EXPECT_EQ(form1().RxSlider3->value(), 70);
    EXPECT_TRUE(form2().CheckBox1->isChecked());
    EXPECT_TRUE(form2().CheckBox3->isChecked());
    EXPECT_TRUE(form1().memo1->isVisibleTo(&form1())); // "Karaoke" shows the lyrics
    EXPECT_EQ(form1().StatusBar1->panelText(2), "");
    // The settings file is not touched.
    EXPECT_FALSE(QFile::exists(settingsPath()));

    QFile::remove(b);
    form2().CheckBox3->setChecked(false);
    start();
    EXPECT_EQ(paths(), QStringList({a, c}));
    EXPECT_EQ(ticks(), QList<bool>({true, false}));
    EXPECT_FALSE(form2().CheckBox3->isChecked());
    EXPECT_EQ(form1().StatusBar1->panelText(2), "1 fichier de la liste précédente est introuvable");
    QFile::remove(a);
    QFile::remove(c);
    form1().English1Click(); // stored in the settings file
    start();
    EXPECT_EQ(form1().ListView1->rowCount(), 0);
    EXPECT_EQ(form1().StatusBar1->panelText(2), "2 files of the previous list were not found");
    EXPECT_TRUE(messages.empty());
}

TEST(SessionFile, ReadsWhatItWroteAndFailsCleanly)
{
    const TempDir dir;
    const QString path = QString::fromStdString(dir.file("sub/session.txt"));
    EXPECT_FALSE(readSession(path));
    const Session written{
        {{"/music/a b.mid", true}, {"/music/é.kar", false}, {"/bad\nname.mid", true}}, 35, true, false};
    ASSERT_TRUE(writeSession(path, written));
    const std::optional<Session> read = readSession(path);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->rows.size(), 2u); // a path with a line break cannot be kept
    EXPECT_EQ(read->rows[0].path, "/music/a b.mid");
    EXPECT_TRUE(read->rows[0].ticked);
    EXPECT_EQ(read->rows[1].path, "/music/é.kar");
    EXPECT_FALSE(read->rows[1].ticked);
    EXPECT_EQ(read->volume, 35);
    ASSERT_TRUE(writeSession(path, Session{}));
    EXPECT_EQ(readSession(path)->volume, std::nullopt);
    EXPECT_TRUE(read->karaoke);
    EXPECT_FALSE(read->replay);
    // Only the file itself is left: no temporary file beside it.
    EXPECT_EQ(filesIn(dir.file("sub")), std::set<std::string>{"session.txt"});
    // A folder that cannot be made: false, nothing thrown.
    writeFile(dir.file("plain"), {1});
    EXPECT_FALSE(writeSession(QString::fromStdString(dir.file("plain/session.txt")), written));
    // A volume out of range keeps the default.
    writeFile(dir.file("odd.txt"), {'v', 'o', 'l', 'u', 'm', 'e', ' ', '9', '9', '9', '\n'});
    EXPECT_EQ(readSession(QString::fromStdString(dir.file("odd.txt")))->volume, std::nullopt);
}

} // namespace
} // namespace sonbrook::test
