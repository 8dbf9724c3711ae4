// The MIDI file list's view: a table with a check box on every row, whole-row and
// multiple selection. It routes drops: files from a file manager, or its own rows.
#pragma once

#include <QTableWidget>

namespace sonbrook {

class FileListView : public QTableWidget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

signals:
    // Local files dropped from another program, in the order given.
    void filesDropped(const QStringList& paths);
    // Anything else dropped: `source` is the widget the drag started from, if any;
    // `position` is in viewport coordinates.
    void dropped(QObject* source, const QPoint& position);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace sonbrook
