/*
 * Drives the player window's file list through its buttons, menu actions, open dialog, drops and
 * keys, then reads it back as column texts, tick states, selected rows and status bar panels.
 * Before each test the fixture starts the program and shows the main window. Helpers write MIDI
 * and text files into a temporary directory and select rows. They also deliver drag and drop
 * events straight to the view's protected handlers, because no real drag is running. The drop
 * indicator is located by grabbing the viewport before and during a drag and listing the pixel
 * lines that differ.
 */
#include "shell/program_fixture.h"

#include "midi_builder.h"
#include "player/windows/file_list_view.h"
#include "player/windows/player_window.h"
#include "shell/controls/panel_status_bar.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace sonbrook::test {
namespace {

class FileListTest : public ProgramTest {
protected:
    // Waiting for exposure gives the view its real size, so pointOf, visualRect and viewport grabs
    // see laid-out rows.
    void SetUp() override
    {
        ProgramTest::SetUp();
        start();
        form1().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1()));
    }

    FileListView& list() { return *form1().ListView1; }

    // A MIDI file whose last event comes after `seconds` (120 beats a minute, 960 ticks a second).
    QString midi(const std::string& name, double seconds)
    {
        MidiBuilder song;
        // One note from tick 0 that lasts seconds * 960 ticks; for example, 185.5 seconds gives
        // 178080 ticks, which the list shows as 3'5.
        song.track().at(0).note(0, 60, 100, uint32_t(seconds * 960));
        return QString::fromStdString(song.save(dir.file(name)));
    }

    QString textFile(const std::string& name)
    {
        // Five ASCII bytes with no MIDI header, so the list must refuse the file by its content.
        writeFile(dir.file(name), {'h', 'e', 'l', 'l', 'o'});
        return QString::fromStdString(dir.file(name));
    }

    // Five ticked rows A.mid to E.mid.
    void fiveRows()
    {
        // Every file lasts one second, so the rows differ only in name and path.
        for (const char* name : {"A.mid", "B.mid", "C.mid", "D.mid", "E.mid"})
            form1().addmidistring(midi(name, 1));
        ASSERT_EQ(list().rowCount(), 5);
    }

    // Gives the text of column c for every row; the tests read column 0 as the name, 1 as the
    // length and 2 as the full path.
    QStringList column(int c)
    {
        QStringList texts;
        for (int row = 0; row < list().rowCount(); ++row)
            texts.append(list().item(row, c)->text());
        return texts;
    }
    QStringList names() { return column(0); }

    QList<bool> ticks()
    {
        QList<bool> t;
        for (int row = 0; row < list().rowCount(); ++row)
            t.append(list().item(row, 0)->checkState() == Qt::Checked);
        return t;
    }

    QList<int> selectedRows()
    {
        QList<int> rows;
        for (const QModelIndex& i : list().selectionModel()->selectedRows())
            rows.append(i.row());
        // selectedRows comes back in selection order, so it is sorted before being compared with a
        // sorted list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    void select(std::initializer_list<int> rows)
    {
        // Clearing first makes the given rows the whole selection; an empty list leaves nothing
        // selected. Select with Rows selects whole rows, so selectedRows reports them.
        list().clearSelection();
        for (int row : rows)
            list().selectionModel()->select(list().model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The point of a row in the list's viewport; -1: below the last row.
    QPoint pointOf(int row)
    {
        // Three pixels above the viewport's bottom lies under the last row only while the rows
        // leave room below them; the drop-indicator test asserts this rather than assuming it.
        if (row < 0)
            return {10, list().viewport()->height() - 3};
        // Centre of the row's column 1 cell, halfway down the row.
        return list().visualRect(list().model()->index(row, 1)).center();
    }

    void dropFiles(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls.append(QUrl::fromLocalFile(p));
        data.setUrls(urls);
        // The drop point is below the last row; files from elsewhere join at the end wherever they
        // land, as a later test checks.
        QDropEvent drop(QPointF(pointOf(-1)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the view's handler: the application delivers drops only during a real drag.
        struct DropAccess : FileListView {
            using FileListView::dropEvent;
        };
        (list().*&DropAccess::dropEvent)(&drop);
    }

    // A drag over the list at `point`, as the view receives it: of the selected rows, or of
    // `files` from elsewhere.
    void dragOver(const QPoint& point, const QStringList& files = {})
    {
        // By default the payload is what the model exports for the selected cells, the same data
        // the view's own drag would carry.
        std::unique_ptr<QMimeData> data(list().model()->mimeData(list().selectionModel()->selectedIndexes()));
        // Given files replace that payload with URL data, as a file manager's drag carries.
        if (!files.isEmpty()) {
            data = std::make_unique<QMimeData>();
            QList<QUrl> urls;
            for (const QString& p : files)
                urls.append(QUrl::fromLocalFile(p));
            data->setUrls(urls);
        }
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        if (files.isEmpty()) // the view's own drag: it is in its dragging state, as while the mouse drags
            DragAccess::setDragging(list(), true);
        (list().*&DragAccess::dragMoveEvent)(&move);
    }

    // Straight to the view's handlers: the application delivers drag events only during a real drag.
    struct DragAccess : FileListView {
        using FileListView::dragLeaveEvent;
        using FileListView::dragMoveEvent;
        // setState is protected in QAbstractItemView; taking its address through this derived
        // struct reaches it. indicatorLines resets the state to NoState so later events are not
        // read as part of a drag.
        static void setDragging(FileListView& view, bool dragging)
        {
            (view.*&DragAccess::setState)(dragging ? DraggingState : NoState);
        }
    };

    // The lines of the list's picture that a drag over `point` changes: where the drop indicator stands.
    QList<int> indicatorLines(const QPoint& point, const QStringList& files = {})
    {
        // Anything that differs between this picture and the one taken during the drag was drawn
        // by the drag move.
        const QImage before = list().viewport()->grab().toImage();
        dragOver(point, files);
        const QImage during = list().viewport()->grab().toImage();
        // The leave event clears the indicator, so the next case starts from an unmarked picture.
        QDragLeaveEvent leave;
        (list().*&DragAccess::dragLeaveEvent)(&leave);
        DragAccess::setDragging(list(), false);
        QList<int> lines;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x)
                if (before.pixel(x, y) != during.pixel(x, y)) {
                    // One changed pixel is enough to record a line, and the break moves on to the
                    // next y; a one-pixel indicator at y = 60 gives [60].
                    lines.append(y);
                    break;
                }
        return lines;
    }

    // The top edge of a row, in the list's viewport.
    int topOf(int row) { return list().rowViewportPosition(row); }

    QString panel(int i) { return form1().StatusBar1->panelText(i); }

    // All the files the helpers create live here, named through dir.file.
    TempDir dir;
};

TEST_F(FileListTest, FilesDroppedFromAFileManagerJoinWhenTheEngineOpensThem)
{
    // A directory with a MIDI extension must be refused by what it is, not by its name.
    QDir().mkdir(QString::fromStdString(dir.file("folder.mid")));
    dropFiles({midi("a.mid", 185.5), textFile("notes.txt"), midi("b.kar", 59.5),
               QString::fromStdString(dir.file("folder.mid")), midi("c.midi", 0.4)});
    EXPECT_EQ(names(), QStringList({"a.mid", "b.kar", "c.midi"}));
    // 185.5 seconds gives 3'5 (185 = 3 × 60 + 5), 59.5 gives 0'59 and 0.4 gives 0'0: fractions are
    // dropped and seconds are not padded.
    EXPECT_EQ(column(1), QStringList({"3'5", "0'59", "0'0"}));
    EXPECT_EQ(column(2),
              QStringList({QString::fromStdString(dir.file("a.mid")), QString::fromStdString(dir.file("b.kar")),
                           QString::fromStdString(dir.file("c.midi"))}));
    EXPECT_EQ(ticks(), QList<bool>({true, true, true}));
    EXPECT_EQ(form1().lengthstream, 0u);
    // The refused text file and folder raise no message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(FileListTest, AFileAlreadyInTheListIsAddedAgain)
{
    const QString path = midi("twice.mid", 3600.2);
    form1().addmidistring(path);
    form1().addmidistring(path);
    EXPECT_EQ(names(), QStringList({"twice.mid", "twice.mid"}));
    // 3600.2 seconds shows as 60'0: minutes are not carried into hours.
    EXPECT_EQ(column(1), QStringList({"60'0", "60'0"}));
}

TEST_F(FileListTest, OpenDialogAddsTheChosenFilesInItsOrder)
{
    QFileDialog* dialog = form1().OpenDialog1;
    EXPECT_EQ(dialog->nameFilters(),
              QStringList({"Fichiers MIDI (mid/midi/rmi/kar) (*.mid *.midi *.rmi *.kar)", "Tous les fichiers (*)"}));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    midi("one.mid", 2);
    midi("two.rmi", 2);
    textFile("three.txt");
    dialog->setDirectory(QString::fromStdString(dir.path()));
    // The file name box takes quoted names; the rows keep the typed order and leave out the text
    // file.
    whileModal([](QWidget* modal) { typeAndAccept(modal, "\"two.rmi\" \"three.txt\" \"one.mid\""); },
               [&] { form1().JvSpeedButton2->click(); });
    EXPECT_EQ(names(), QStringList({"two.rmi", "one.mid"}));

    // Cancelling the dialog opened from the menu adds nothing.
    whileModal([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }, [&] { form1().Ouvrir1->trigger(); });
    EXPECT_EQ(list().rowCount(), 2);
}

TEST_F(FileListTest, RemovingTakesTheSelectedRowsOnly)
{
    fiveRows();
    // Removing with nothing selected changes nothing.
    form1().JvSpeedButton5->click(); // nothing selected
    EXPECT_EQ(list().rowCount(), 5);
    select({1, 3});
    form1().Enleverfichier2->trigger();
    EXPECT_EQ(names(), QStringList({"A.mid", "C.mid", "E.mid"}));
    select({0, 2});
    // The second removal works on the shortened list: rows 0 and 2 are now A.mid and E.mid.
    form1().Enleverfichier1->trigger();
    EXPECT_EQ(names(), QStringList({"C.mid"}));
}

TEST_F(FileListTest, ClearingAndTickingEverything)
{
    fiveRows();
    // Two rows are unticked first, so that ticking everything has something to change.
    list().item(1, 0)->setCheckState(Qt::Unchecked);
    list().item(4, 0)->setCheckState(Qt::Unchecked);
    form1().Cochertout1->trigger();
    EXPECT_EQ(ticks(), QList<bool>(5, true));
    form1().Enlevertout1->trigger();
    EXPECT_EQ(list().rowCount(), 0);
    // The list is refilled so that the second way of emptying it is also tested.
    fiveRows();
    form1().Viderliste1->trigger();
    EXPECT_EQ(list().rowCount(), 0);
}

// One drag: the selected rows, the row dropped on, and the expected names and ticks afterwards.
struct MoveCase {
    std::initializer_list<int> selected;
    int target; // -1: below the last row
    QStringList order;
    QList<bool> ticks; // D.mid is unticked before the move
};

TEST_F(FileListTest, DraggingRowsMovesThemBeforeTheTargetInTheirOrder)
{
    // Tracing the first case: B.mid and D.mid leave in their order and go before A.mid, giving B D
    // A C E, and D's unticked state travels with it. In the third case, A.mid and D.mid go before
    // C.mid, giving B A D C E.
    const MoveCase cases[] = {
        {{1, 3}, 0, {"B.mid", "D.mid", "A.mid", "C.mid", "E.mid"}, {true, false, true, true, true}},
        {{1, 3}, -1, {"A.mid", "C.mid", "E.mid", "B.mid", "D.mid"}, {true, true, true, true, false}},
        {{0, 3}, 2, {"B.mid", "A.mid", "D.mid", "C.mid", "E.mid"}, {true, true, false, true, true}},
        {{4}, 1, {"A.mid", "E.mid", "B.mid", "C.mid", "D.mid"}, {true, true, true, true, false}},
        // A selected target other than the first stays; the others gather before it.
        {{0, 2, 3}, 3, {"B.mid", "A.mid", "C.mid", "D.mid", "E.mid"}, {true, true, true, false, true}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.target);
        // Each case starts from a fresh list of five rows with D.mid unticked.
        form1().Viderliste1Click();
        fiveRows();
        list().item(3, 0)->setCheckState(Qt::Unchecked);
        select(c.selected);
        // The source must be the list itself, and the point is in viewport coordinates.
        form1().ListView1DragDrop(&list(), pointOf(c.target));
        EXPECT_EQ(names(), c.order);
        EXPECT_EQ(ticks(), c.ticks);
        EXPECT_EQ(column(2).size(), 5);
        // The path column moves with its name, so each row's path still ends with that row's name.
        for (int row = 0; row < 5; ++row)
            EXPECT_TRUE(list().item(row, 2)->text().endsWith(names()[row]));
        // A move leaves nothing selected.
        EXPECT_TRUE(selectedRows().isEmpty());
    }
}

TEST_F(FileListTest, DroppingOnTheFirstSelectedRowOrFromElsewhereChangesNothing)
{
    fiveRows();
    select({1, 3});
    // Dropping on row 1, the first selected row, moves nothing.
    form1().ListView1DragDrop(&list(), pointOf(1));
    EXPECT_EQ(names(), QStringList({"A.mid", "B.mid", "C.mid", "D.mid", "E.mid"}));
    // A drop from no widget, or from any widget other than the list, is ignored.
    form1().ListView1DragDrop(nullptr, pointOf(0));
    form1().ListView1DragDrop(form1().JvSpeedButton5, pointOf(0));
    EXPECT_EQ(names(), QStringList({"A.mid", "B.mid", "C.mid", "D.mid", "E.mid"}));
    // Drops that change nothing keep the selection.
    EXPECT_EQ(selectedRows(), QList<int>({1, 3}));
}

TEST_F(FileListTest, SelectionCountAndFileNameInTheStatusBar)
{
    fiveRows();
    for (const bool french : {true, false}) {
        french ? form1().lang2fr() : form1().lang2en();
        select({2});
        EXPECT_EQ(panel(0), french ? "1 fichier" : "1 file");
        // A single selection names its file in panel 2.
        EXPECT_EQ(panel(2), "C.mid");
        select({0, 1, 4});
        EXPECT_EQ(panel(0), french ? "3 fichiers" : "3 files");
        list().clearSelection();
        // Clearing the selection empties both panels.
        EXPECT_EQ(panel(0), "");
        EXPECT_EQ(panel(2), "");
    }
}

TEST_F(FileListTest, RemovingTheSelectedRowsEmptiesTheSelectionText)
{
    fiveRows();
    select({1, 2});
    EXPECT_EQ(panel(0), "2 fichiers");
    // Removal must refresh the panels once the selection has gone with the rows.
    form1().delselfile();
    EXPECT_EQ(panel(0), "");
    EXPECT_EQ(panel(2), "");
}

// The indicator stood below a row whose lower half was under the pointer, while the rows
// landed above that row: indicator and landing now show the same place.
TEST_F(FileListTest, TheDropIndicatorShowsWhereTheRowsLand)
{
    fiveRows();
    const QRect row2 = list().visualRect(list().model()->index(2, 1));
    struct Case {
        const char* where;
        QPoint point;
    };
    // Upper third, centre and lower third of row 2: each must place the indicator on row 2's top
    // edge and land E.mid before C.mid.
    for (const Case& c :
         {Case{"upper part", row2.center() - QPoint(0, row2.height() / 3)}, Case{"middle", row2.center()},
          Case{"lower part", row2.center() + QPoint(0, row2.height() / 3)}}) {
        SCOPED_TRACE(c.where);
        form1().Viderliste1Click();
        fiveRows();
        select({4});
        const QList<int> lines = indicatorLines(c.point);
        ASSERT_FALSE(lines.isEmpty()) << "no indicator";
        for (int y : lines) {
            // One pixel of slack either way allows for where the indicator line is drawn.
            EXPECT_GE(y, topOf(2) - 1);
            EXPECT_LE(y, topOf(2) + 1);
        }
        form1().ListView1DragDrop(&list(), c.point);
        EXPECT_EQ(names(), QStringList({"A.mid", "B.mid", "E.mid", "C.mid", "D.mid"}));
    }
    // Below the last row: the end of the list.
    const int end = topOf(4) + list().rowHeight(4);
    select({0});
    const QPoint below = pointOf(-1);
    // Guards pointOf(-1): the point must really lie under the last row.
    ASSERT_GT(below.y(), end);
    for (int y : indicatorLines(below)) {
        EXPECT_GE(y, end - 1);
        EXPECT_LE(y, end + 1);
    }
}

// Files from a file manager join at the end, wherever they are dropped: the indicator says so.
TEST_F(FileListTest, FilesDraggedOverARowAreShownJoiningAtTheEnd)
{
    fiveRows();
    const QString extra = midi("F.mid", 1);
    const int end = topOf(4) + list().rowHeight(4);
    // F.mid is dragged over row 1, yet the indicator must show the end of the list.
    const QList<int> lines = indicatorLines(pointOf(1), {extra});
    ASSERT_FALSE(lines.isEmpty());
    for (int y : lines) {
        EXPECT_GE(y, end - 1);
        EXPECT_LE(y, end + 1);
    }
}

TEST_F(FileListTest, DeleteRemovesTheSelectedRows)
{
    fiveRows();
    // Key events reach the list only while the window is active and the list has focus.
    form1().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
    list().setFocus();
    select({1, 3});
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(names(), QStringList({"A.mid", "C.mid", "E.mid"}));
}

// Space ticks and unticks the current row, whichever of its cells is current.
TEST_F(FileListTest, SpaceTicksTheCurrentRow)
{
    fiveRows();
    form1().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1()));
    list().setFocus();
    // Column 0 holds the check box, and column 2 shows that any other current cell also works.
    for (int column : {0, 2}) {
        SCOPED_TRACE(column);
        list().setCurrentCell(2, column);
        QTest::keyClick(&list(), Qt::Key_Space);
        EXPECT_EQ(ticks(), QList<bool>({true, true, false, true, true}));
        QTest::keyClick(&list(), Qt::Key_Space);
        EXPECT_EQ(ticks(), QList<bool>(5, true));
    }
    EXPECT_EQ(form1().player->player.stream(), 0u); // Space does not play
}

// 39 chosen, 36 rows: the three files left out are counted in the status bar, in the
// interface language, whether they came from the dialog, a drop or the command line.
TEST_F(FileListTest, FilesThatCouldNotBeAddedAreCounted)
{
    writeFile(dir.file("empty.mid"), {});
    const QString good = midi("good.mid", 2);
    const QString empty = QString::fromStdString(dir.file("empty.mid"));
    const QString text = textFile("notes.txt");
    const QString missing = QString::fromStdString(dir.file("missing.mid"));

    // Of five chosen, good.mid is added twice and the empty, text and missing files are refused:
    // two rows, three counted, in French.
    form1().addmidifiles({good, empty, text, good, missing});
    EXPECT_EQ(list().rowCount(), 2);
    EXPECT_EQ(panel(2), "3 fichiers non ajoutés : pas des fichiers MIDI lisibles");

    form1().lang2en();
    // In English, the empty file is refused and good.mid joins: three rows, and the singular text.
    dropFiles({empty, good});
    EXPECT_EQ(list().rowCount(), 3);
    EXPECT_EQ(panel(2), "1 file not added: not a readable MIDI file");

    form1().lang2fr();
    dropFiles({text});
    EXPECT_EQ(panel(2), "1 fichier non ajouté : pas un fichier MIDI lisible");
    form1().lang2en();
    // Two refusals give the English plural.
    form1().addmidifiles({text, empty});
    EXPECT_EQ(panel(2), "2 files not added: not readable MIDI files");
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace sonbrook::test
