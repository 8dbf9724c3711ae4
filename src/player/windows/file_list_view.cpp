#include "player/windows/file_list_view.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOption>
#include <QUrl>

namespace sonbrook {

namespace {

// Files dragged from another program; they join at the end of the list.
bool carriesFiles(const QDropEvent* event, const QObject* view)
{
    return event->source() != view && event->mimeData()->hasUrls();
}

} // namespace

FileListView::FileListView(QWidget* parent) : QTableWidget(0, 3, parent)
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
    // Qt's indicator would show rows landing below the lower half of a row; ours shows
    // where they land (paintEvent).
    setDropIndicatorShown(false);
    // Tab and Shift+Tab leave the list for the other controls instead of walking its cells.
    setTabKeyNavigation(false);
}

int FileListView::landingRow(const QPoint& position) const
{
    return rowAt(position.y());
}

// Every drag over the list is welcome; what a drop does is decided when it lands.
void FileListView::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event)
{
    QTableWidget::dragMoveEvent(event); // scrolls near the edges
    event->acceptProposedAction();
    showLanding(carriesFiles(event, this) ? -1 : landingRow(event->position().toPoint()));
}

void FileListView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTableWidget::dragLeaveEvent(event);
    showLanding(std::nullopt);
}

void FileListView::dropEvent(QDropEvent* event)
{
    showLanding(std::nullopt);
    stopAutoScroll();
    setState(NoState);
    // Copy, never move: a move would make the view delete the dragged rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (carriesFiles(event, this)) {
        QStringList paths;
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
        emit filesDropped(paths);
        return;
    }
    emit dropped(event->source(), event->position().toPoint());
}

void FileListView::showLanding(std::optional<int> row)
{
    if (row == landing_)
        return;
    landing_ = row;
    viewport()->update();
}

// A line across the list just above the landing row, or below the last row.
// Space ticks the current row: the list keeps it from the window's play/pause shortcut.
bool FileListView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && currentRow() >= 0) {
            event->accept();
            return true;
        }
    }
    return QTableWidget::event(event);
}

// Space ticks the current row from any of its cells, not only from the name that holds the check box.
void FileListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentRow() >= 0) {
        QTableWidgetItem* name = item(currentRow(), 0);
        name->setCheckState(name->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void FileListView::paintEvent(QPaintEvent* event)
{
    QTableWidget::paintEvent(event);
    if (!landing_)
        return;
    const int last = rowCount() - 1;
    const int y = *landing_ >= 0 ? rowViewportPosition(*landing_)
                  : last >= 0    ? rowViewportPosition(last) + rowHeight(last)
                                 : 0;
    QStyleOption line;
    line.initFrom(this);
    line.rect = QRect(0, y, qMin(viewport()->width(), horizontalHeader()->length() - horizontalOffset()), 0);
    QPainter painter(viewport());
    style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemDrop, &line, &painter, this);
}

} // namespace sonbrook
