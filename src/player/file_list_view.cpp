#include "player/file_list_view.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>

namespace sonbrook {

FileListView::FileListView(QWidget* parent)
    : QTableWidget(0, 3, parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(true);
}

// Every drag over the list is welcome; what a drop does is decided when it lands.
void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    QTableWidget::dragMoveEvent(event); // draws the drop indicator
    event->acceptProposedAction();
}

void FileListView::dropEvent(QDropEvent* event)
{
    // Copy, never move: a move would make the view delete the dragged rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (event->source() != this && event->mimeData()->hasUrls()) {
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        emit filesDropped(paths);
        return;
    }
    emit dropped(event->source(), event->position().toPoint());
}

} // namespace sonbrook
