#pragma once
// The settings window's in-place editors for a table whose cells hold setting values: a choose-only list, a
// number list and a number box with the spin button, the address field, a name box with the name rules, and a
// text box whose "..." opens the notification bitmask or character code dialog. The cell's setting code
// stands in its CodeRole; the editor writes the text the settings window's grid would show.

#include "SettingsCatalogue.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace ui {
class Toolkit;
}

class SettingValueDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int CodeRole = Qt::UserRole;

    SettingValueDelegate(ui::Toolkit &toolkit, const SettingsCatalogue &catalogue, QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Writes what the open editor holds into its cell and closes it, so that a button of the window never
    // acts on a value still being typed.
    void finishEditing();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *itemList(QWidget *parent, const SettingInfo &setting) const;
    QWidget *numberList(QWidget *parent, const SettingInfo &setting) const;
    QWidget *numberBox(QWidget *parent, const SettingInfo &setting) const;
    QWidget *address(QWidget *parent, const SettingInfo &setting) const;
    QWidget *nameBox(QWidget *parent, const SettingInfo &setting) const;
    QWidget *dialogBox(QWidget *parent, const SettingInfo &setting) const;
    void leave(QWidget *editor, bool commit, QAbstractItemDelegate::EndEditHint hint);
    void watchParts(QWidget *editor, const QList<QWidget *> &parts) const;

    ui::Toolkit &m_toolkit;
    const SettingsCatalogue &m_catalogue;
    mutable QPointer<QWidget> m_open;
};
