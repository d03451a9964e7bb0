#pragma once
// A scroll area for one tab page that asks for room to show its whole page: the window opens with every
// row in sight where the screen has room, and the page scrolls only on a screen too small for it.

#include <QScrollArea>

class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Takes ownership of the page.
    explicit PageScrollArea(QWidget *page, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};
