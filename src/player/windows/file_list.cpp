// The main window's list of MIDI files: adding with a length probe, removing, moving rows,
// ticking and the selection count.
#include "shell/forms/main_window.h"

#include "engine/render.h"
#include "player/core/list_texts.h"
#include "player/windows/file_list_view.h"
#include "shell/controls/panel_status_bar.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QToolButton>

#include <vector>

namespace sonbrook {

namespace {

// NameColumn holds the check box and is the cell used both to test a row's selection and to follow
// a row while rows move.
enum Column { NameColumn, LengthColumn, PathColumn };

// One row's three texts and its tick, lifted out of the table so it can be put back at another
// index.
struct Row {
    QString name;
    QString length;
    QString path;
    Qt::CheckState check;
};

// All three cells and the tick are read before the row goes; afterwards the rows below move up one
// index, so callers must ask for indexes again. All three items must exist at `index`.
Row takeRow(QTableWidget* list, int index)
{
    Row row{list->item(index, NameColumn)->text(), list->item(index, LengthColumn)->text(),
            list->item(index, PathColumn)->text(), list->item(index, NameColumn)->checkState()};
    list->removeRow(index);
    return row;
}

// Builds new items rather than reusing the old ones. Only the name cell is user-checkable, no cell
// is editable, and every cell can start a drag. setItem hands the items to the table.
void insertRow(QTableWidget* list, int index, const Row& row)
{
    list->insertRow(index);
    auto* name = new QTableWidgetItem(row.name);
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled);
    name->setCheckState(row.check);
    list->setItem(index, NameColumn, name);
    for (auto [column, text] : {std::pair{LengthColumn, row.length}, std::pair{PathColumn, row.path}}) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        list->setItem(index, column, item);
    }
}

} // namespace

void TForm1::connectFileList()
{
    // The add button and the Open action lead to the same dialog.
    connect(JvSpeedButton2, &QToolButton::clicked, this, guarded([this] { addafile(); }));
    connect(Ouvrir1, &QAction::triggered, this, guarded([this] { addafile(); }));
    for (QAction* remove : {Enleverfichier1, Enleverfichier2})
        connect(remove, &QAction::triggered, this, guarded([this] { delselfile(); }));
    connect(JvSpeedButton5, &QToolButton::clicked, this, guarded([this] { delselfile(); }));
    for (QAction* clear : {Viderliste1, Enlevertout1})
        connect(clear, &QAction::triggered, this, guarded([this] { Viderliste1Click(); }));
    connect(Cochertout1, &QAction::triggered, this, guarded([this] { Cochertout1Click(); }));

    // Files from another program arrive as paths and are added at the end; drops of the list's own
    // rows go to ListView1DragDrop with their source and position.
    connect(ListView1, &FileListView::filesDropped, this,
            [this](const QStringList& paths) { runGuarded([&] { JvDragDrop1Drop(paths); }); });
    connect(ListView1, &FileListView::dropped, this, [this](QObject* source, const QPoint& position) {
        runGuarded([&] { ListView1DragDrop(source, position); });
    });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(position)); });
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                // One report per change, naming a row that became selected if there is one.
                const QModelIndexList changed = selected.isEmpty() ? deselected.indexes() : selected.indexes();
                // -1 when the change names no index; ListView1SelectItem then names no row.
                runGuarded([&] { ListView1SelectItem(changed.isEmpty() ? -1 : changed.first().row()); });
            });
}

void TForm1::addafile()
{
    // A cancelled dialog adds nothing and leaves the status bar as it was.
    if (OpenDialog1->exec() != QDialog::Accepted)
        return;
    addmidifiles(OpenDialog1->selectedFiles());
}

void TForm1::addmidifiles(const QStringList& paths)
{
    // Only failures are counted; when every file joins, panel 2 keeps its previous text.
    int notAdded = 0;
    for (const QString& path : paths)
        notAdded += addmidistring(path) ? 0 : 1;
    if (notAdded > 0)
        StatusBar1->setPanelText(2, notAddedText(notAdded, lang));
}

// Only files the engine opens as MIDI join the list; addmidifiles counts the others.
bool TForm1::addmidistring(const QString& path)
{
    // Frees any stream still held before the handle is reused; after each probe the handle is 0
    // again.
    BASS_StreamFree(lengthstream);
    // A decode-only stream is never heard; it exists just to read the length.
    lengthstream = BASS_MIDI_StreamCreateFile(FALSE, QFile::encodeName(path).constData(), 0, 0, BASS_STREAM_DECODE, 0);
    if (lengthstream == 0)
        return false;
    const int seconds = wholeSeconds(lengthstream, BASS_ChannelGetLength(lengthstream, BASS_POS_BYTE));
    // Keeps the window alive while many files are added.
    QCoreApplication::processEvents();
    BASS_StreamFree(lengthstream);
    lengthstream = 0;
    // The name is the text after the last '/', so "/music/song.mid" gives "song.mid"; new rows
    // join at the end, ticked.
    insertRow(ListView1, ListView1->rowCount(), {path.section(QChar('/'), -1), lengthText(seconds), path, Qt::Checked});
    return true;
}

void TForm1::JvDragDrop1Drop(const QStringList& paths)
{
    addmidifiles(paths);
}

void TForm1::delselfile()
{
    // From the last row down, so the rows still to visit keep their indexes.
    for (int row = ListView1->rowCount() - 1; row >= 0; --row)
        if (ListView1->item(row, NameColumn)->isSelected())
            ListView1->removeRow(row);
}

void TForm1::Viderliste1Click()
{
    // Removes every row and its items in one step.
    ListView1->setRowCount(0);
}

void TForm1::Cochertout1Click()
{
    for (int row = 0; row < ListView1->rowCount(); ++row)
        ListView1->item(row, NameColumn)->setCheckState(Qt::Checked);
}

// The selected rows move, in their order and unselected, to just before the row under the
// drop point, or to the end below the last row. A selected target stays where it is and
// the others gather before it.
void TForm1::ListView1DragDrop(QObject* source, const QPoint& position)
{
    if (source != ListView1)
        return;
    // -1 below the last row, meaning the end of the list.
    const int targetRow = ListView1->landingRow(position);
    std::vector<QTableWidgetItem*> moving;
    for (int row = 0; row < ListView1->rowCount(); ++row)
        if (ListView1->item(row, NameColumn)->isSelected())
            moving.push_back(ListView1->item(row, NameColumn));
    // When the first selected row is itself the landing row, the drop is ignored, even if other
    // selected rows lie further down.
    if (moving.empty() || moving.front()->row() == targetRow)
        return;
    // Held as an item, not an index, because each take and insert shifts row numbers;
    // target->row() gives its current place.
    QTableWidgetItem* target = targetRow >= 0 ? ListView1->item(targetRow, NameColumn) : nullptr;
    for (QTableWidgetItem* item : moving) {
        if (item == target)
            continue;
        // Rows A B C D with B and D selected, dropped on C: B is taken and put back before C (A B
        // C D), then D is taken and put before C, giving A B D C.
        const Row row = takeRow(ListView1, item->row());
        insertRow(ListView1, target ? target->row() : ListView1->rowCount(), row);
    }
    // Moved rows are new, unselected items; this also unselects a target that was selected.
    ListView1->clearSelection();
}

void TForm1::ListView1SelectItem(int row)
{
    // The count comes from the selection model, not from the row passed in.
    const int count = static_cast<int>(ListView1->selectionModel()->selectedRows().size());
    if (count == 0) {
        StatusBar1->setPanelText(0, QString());
        StatusBar1->setPanelText(2, QString());
        return;
    }
    // The row may have gone since the signal, hence the range check; panel 0 is updated either
    // way.
    if (row >= 0 && row < ListView1->rowCount())
        StatusBar1->setPanelText(2, ListView1->item(row, NameColumn)->text());
    StatusBar1->setPanelText(0, selectionCountText(count, lang));
}

} // namespace sonbrook
