#pragma once
// The manager's lists of devices: columns the user can resize (they start with equal widths), the whole text
// of a cut cell in its tooltip (with the row's own tooltip, where it has one), and sorting by a click on a column
// header. Rows keep the order in which they were added until the user sorts; from then on, rows added later take their
// place in the chosen order.

#include <QTreeWidget>

class DeviceList : public QTreeWidget {
    Q_OBJECT
public:
    explicit DeviceList(QWidget *parent = nullptr);

protected:
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void shareWidthEqually();
    bool isCut(const QModelIndex &index) const;
    QString tipFor(const QModelIndex &index) const;

    bool m_sizingColumns = false;      // the list itself is setting the widths
    bool m_columnsSizedByUser = false; // from then on the widths are the user's
};

// A row of a device list. Dotted numbers (IP and MAC addresses) sort by their numbers, part by part; other
// texts alphabetically, without regard to case. Empty cells come first.
class DeviceRow : public QTreeWidgetItem {
public:
    DeviceRow(QTreeWidget *list, const QStringList &texts);
    bool operator<(const QTreeWidgetItem &other) const override;
};
