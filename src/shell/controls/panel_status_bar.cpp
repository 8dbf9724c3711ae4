#include "shell/controls/panel_status_bar.h"

#include <QLabel>

namespace sonbrook {

PanelStatusBar::PanelStatusBar(std::initializer_list<int> widths, QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    int left = static_cast<int>(widths.size());
    for (int width : widths) {
        auto* panel = new QLabel(this);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // Wider only when a text needs it (a larger font); the last takes the remaining width.
        panel->setMinimumWidth(width);
        --left;
        addWidget(panel, left == 0 ? 1 : 0);
        panels_.push_back(panel);
    }
}

QString PanelStatusBar::panelText(int panel) const
{
    return panels_.at(panel)->text();
}

void PanelStatusBar::setPanelText(int panel, const QString& text)
{
    panels_.at(panel)->setText(text);
}

} // namespace sonbrook
