// The MIDI file list's view: a table with a check box on every row, whole-row and
// multiple selection. It routes drops: files from a file manager, or its own rows.
#pragma once

#include <QTableWidget>

#include <optional>

namespace sonbrook {

class FileListView : public QTableWidget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    // The row before which rows dropped at `position` (viewport coordinates) land: the row
    // under it, or -1 (the end of the list) below the last row.
    int landingRow(const QPoint& position) const;

signals:
    // Local files dropped from another program, in the order given.
    void filesDropped(const QStringList& paths);
    // Anything else dropped: `source` is the widget the drag started from, if any;
    // `position` is in viewport coordinates.
    void dropped(QObject* source, const QPoint& position);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showLanding(std::optional<int> row);

    // While something is dragged over the list: where it would land (-1: the end).
    std::optional<int> landing_;
};

} // namespace sonbrook
