#pragma once
// A chart of the 256 character codes for looking up a start or stop character: each decimal code beside its
// character in code page 850, eight columns of 32, drawn when painted. It takes no input.

#include <QWidget>

class CharacterChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int Columns = 8;
    static constexpr int Rows = 32;

    explicit CharacterChart(QWidget *parent = nullptr);

    // Code shown in the given column and row (column * 32 + row).
    static int codeAt(int column, int row) { return column * Rows + row; }
    // The text drawn for a code: the number right-aligned to three places, a blank, the character.
    static QString entryText(int code);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int columnWidth() const;
    int rowHeight() const;
};
