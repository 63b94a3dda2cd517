#pragma once

#include <QItemDelegate>
#include <QListWidget>

// Draws every entry 20 pixels high and tells when an editor is made.
class CItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit CItemDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

signals:
    void editorCreated() const;
};

// The list of the remote folder browser. Up and Down move the current entry, Enter opens it, F2 edits it
// when the list is editable and Delete is only reported; every other key goes on to the dialog, so Tab,
// Escape and the wizard's shortcuts keep working while the list has the focus.
class CListWidget : public QListWidget
{
    Q_OBJECT
public:
    CListWidget(QWidget *parent, bool editable);

    QModelIndexList selectedIndexes() const override;

signals:
    void deleteKeyPressed();
    void itemRightClicked(QListWidgetItem *item);
    void mouseDoubleClicked(QPoint position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_editable;
    CItemDelegate *m_delegate;
};
