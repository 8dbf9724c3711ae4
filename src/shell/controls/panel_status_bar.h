// A status bar of panels, numbered from 0, at least as wide as given; the last one takes the
// remaining width.
#pragma once

#include <QStatusBar>

#include <initializer_list>
#include <vector>

class QLabel;

namespace sonbrook {

class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    PanelStatusBar(std::initializer_list<int> widths, QWidget* parent = nullptr);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);

private:
    std::vector<QLabel*> panels_;
};

} // namespace sonbrook
