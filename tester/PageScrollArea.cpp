#include "PageScrollArea.h"

#include <QScrollBar>

PageScrollArea::PageScrollArea(QWidget *page, QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus); // the Tab key goes straight to the page's first control
    setWidget(page);
    // The page shows the tab's own background instead of the scroll area's.
    viewport()->setAutoFillBackground(false);
    page->setAutoFillBackground(false);
}

QSize PageScrollArea::sizeHint() const
{
    // QScrollArea limits its hint to a few dozen lines of text; a page of settings wants all of itself.
    // Room for the vertical bar is kept so that a page that only lacks height does not need a horizontal bar.
    const int frame = 2 * frameWidth();
    QSize hint = widget()->sizeHint() + QSize(frame, frame);
    hint.rwidth() += verticalScrollBar()->sizeHint().width();
    return hint;
}
