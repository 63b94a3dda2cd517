#pragma once

#include <QByteArray>
#include <QObject>

class QDropEvent;
class QListWidget;
class QWidget;

// What a dragged row carries: 9 bytes in Qt's data stream (big-endian): id, group flag, parent id.
struct LibraryDragPayload
{
    int id = -1;
    bool group = false;
    int parentId = -1;

    QByteArray encode() const;
    // False when bytes are not a whole payload.
    static bool decode(const QByteArray &bytes, LibraryDragPayload *payload);
};

// Judges drops on the page's project list, shows the indicator line and asks the page to move. It
// watches the list's viewport, where drags arrive.
class LibraryDropFilter : public QObject
{
    Q_OBJECT

public:
    explicit LibraryDropFilter(QListWidget *list);

    int dropRow() const { return m_dropRow; }

signals:
    void moveItemToLastInList(int idToMove);
    void moveItemToGroup(int idToMove, int itemDropLocationId);
    void moveItemInsideList(int idToMove, int itemDropLocationId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *m_list = nullptr;
    QWidget *m_indicator = nullptr;
    int m_dropRow = -1;
};

// The same for the inner list of a group row: projects only, reordered in the group or moved into it.
class LibraryGroupDropFilter : public QObject
{
    Q_OBJECT

public:
    explicit LibraryGroupDropFilter(QListWidget *list);

    int dropRow() const { return m_dropRow; }

signals:
    void moveItemToLastInList(int idToMove);
    void moveItemInSameGroup(int idToMove, int itemDropLocationId, int idGroup);
    void moveItemToOtherGroup(int idToMove, int itemDropLocationId, int idGroup);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QListWidget *m_list = nullptr;
    QWidget *m_indicator = nullptr;
    int m_dropRow = -1;
};
