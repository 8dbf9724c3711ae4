/*
 * Shows the lyrics of the playing song from a LyricsFeed in a window of stacked, centred labels.
 * The constructor builds the labels, makes the window the feed's listener and calls karaokeChanged
 * once, so the window is in the right state before any change arrives. Each karaokeChanged reads
 * the sheet and the event reached, picks the current line, the next line and how much has been
 * sung, and chooses which labels show. showLines then writes the two-coloured line, and fitFonts
 * sizes every font from the window's height, again at each resize.
 */
#include "player/windows/karaoke_window.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace sonbrook {

namespace {

// A dark stage with light words: readable across a room, and restful in a dim one.
const QColor kStage(0x14, 0x16, 0x1f);
// The sung part of the current line; kToSing is the rest of it, kNext the next line and the title,
// kQuiet the messages and the hint.
const QColor kSung(0xff, 0xc9, 0x4d);
const QColor kToSing(0xf4, 0xf4, 0xf4);
const QColor kNext(0x8a, 0x93, 0xa8);
const QColor kQuiet(0x6c, 0x75, 0x8a);

// Plain text, so a lyric containing '<' is never read as markup; only the current line is switched
// to rich text afterwards.
QLabel* label(QWidget* parent, const char* name, const QColor& colour)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setTextFormat(Qt::PlainText);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

QString coloured(const QString& text, const QColor& colour)
{
    // The text is escaped before wrapping because the current line renders rich text: a sung "<b>"
    // shows as typed.
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(colour.name(), text.toHtmlEscaped());
}

// The largest pixel size up to `most` at which `text` fits in `width`, and not below `least`.
int fittingSize(const QFont& font, const QString& text, int width, int most, int least)
{
    QFont probe = font;
    probe.setPixelSize(most);
    const int advance = QFontMetrics(probe).horizontalAdvance(text);
    // An empty text measures 0 and gets the largest size, which also keeps the division below from
    // dividing by zero.
    if (advance <= width || advance == 0)
        return most;
    // Scales linearly: most 67, width 900 and advance 1200 give 67*900/1200 = 50. Below `least`
    // the size stays at `least` and the word-wrapping label breaks the line.
    return std::max(least, most * width / advance);
}

void setPixelSize(QLabel* l, int pixels)
{
    QFont font = l->font();
    // Very small heights make the divisions in fitFonts give 0; the size is kept at 1 or more.
    font.setPixelSize(std::max(1, pixels));
    l->setFont(font);
}

} // namespace

KaraokeWindow::KaraokeWindow(LyricsFeed& feed, QWidget* parent) : QWidget(parent, Qt::Window), feed_(feed)
{
    setObjectName("KaraokeView");
    setWindowTitle(QStringLiteral("Sonbrook - Karaoké"));
    // Without filling, the stage colour set below would not be painted behind the labels.
    setAutoFillBackground(true);
    QPalette stage = palette();
    stage.setColor(QPalette::Window, kStage);
    setPalette(stage);
    setMinimumSize(320, 200);
    resize(960, 540);

    title_ = label(this, "KaraokeTitle", kNext);
    current_ = label(this, "KaraokeLine", kToSing);
    current_->setTextFormat(Qt::RichText);
    following_ = label(this, "KaraokeNext", kNext);
    idle_ = label(this, "KaraokeIdle", kQuiet);
    idle_->setText(QStringLiteral("Aucune chanson en lecture"));
    noWords_ = label(this, "KaraokeNoWords", kQuiet);
    noWords_->setText(QStringLiteral("Cette chanson n'a pas de paroles"));
    hint_ = label(this, "KaraokeHint", kQuiet);
    hint_->setText(QStringLiteral("F11 : plein écran, Échap : en sortir"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 12);
    column->addWidget(title_);
    column->addStretch(2);
    column->addWidget(current_);
    column->addSpacing(12);
    column->addWidget(following_);
    column->addWidget(idle_);
    column->addWidget(noWords_);
    column->addStretch(3);
    column->addWidget(hint_);

    // From here the feed calls karaokeChanged on this window.
    feed_.setListener(this);
    karaokeChanged();
}

QString KaraokeWindow::songTitle() const
{
    return title_->text();
}

void KaraokeWindow::karaokeChanged()
{
    const LyricSheet& sheet = feed_.sheet();
    const bool following = feed_.following();
    line_.clear();
    next_.clear();
    // Reset first, so a stopped or wordless song shows no line at all.
    sung_ = 0;
    if (following && !sheet.isEmpty()) {
        // place.line indexes `lines` without a check, so it must lie within the non-empty sheet;
        // place.sung is the count of characters already sung.
        const LyricSheet::Place place = sheet.placeAfter(feed_.reachedEvent());
        const auto& lines = sheet.lines();
        line_ = lines[size_t(place.line)].text;
        sung_ = place.sung;
        // On the last line there is no next line: following_ stays shown but empty.
        if (size_t(place.line) + 1 < lines.size())
            next_ = lines[size_t(place.line) + 1].text;
    }
    title_->setText(following ? feed_.title() : QString());
    idle_->setVisible(!following);
    noWords_->setVisible(following && sheet.isEmpty());
    // A blank lyric line hides both line labels, as no song does.
    current_->setVisible(!line_.isEmpty());
    following_->setVisible(!line_.isEmpty());
    showLines();
}

void KaraokeWindow::showLines()
{
    // Split at sung_: "Hello world" with 6 sung shows "Hello " in kSung and "world" in kToSing.
    current_->setText(coloured(sungPart(), kSung) + coloured(line_.mid(sung_), kToSing));
    following_->setText(next_);
    fitFonts();
}

// Sizes follow the window's height; a line too long for the width is made smaller to fit
// on one line, down to a size where it wraps instead.
void KaraokeWindow::fitFonts()
{
    const int h = height();
    // 48 is the layout's left and right margins of 24 each.
    const int w = std::max(1, width() - 48);
    // At a height of 540 the line gets at most 67 px and at least 24; the next line at most 70% of
    // the line's size and at least 20.
    const int line = fittingSize(current_->font(), line_, w, h / 8, h / 22);
    setPixelSize(current_, line);
    setPixelSize(following_, fittingSize(following_->font(), next_, w, line * 7 / 10, h / 26));
    setPixelSize(title_, h / 22);
    setPixelSize(idle_, h / 14);
    setPixelSize(noWords_, h / 14);
    setPixelSize(hint_, std::max(11, h / 40));
}

void KaraokeWindow::toggleFullScreen()
{
    // XOR flips only the full-screen flag and keeps the window's other states.
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void KaraokeWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitFonts();
}

void KaraokeWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape first leaves full screen; a second press closes the window.
    if (event->key() == Qt::Key_F11)
        toggleFullScreen();
    else if (event->key() == Qt::Key_Escape && isFullScreen())
        showNormal();
    else if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}

void KaraokeWindow::mouseDoubleClickEvent(QMouseEvent*)
{
    toggleFullScreen();
}

} // namespace sonbrook
