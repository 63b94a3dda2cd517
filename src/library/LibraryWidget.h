#pragma once

#include <QWidget>

class QListWidget;

// The library page. For now a placeholder that lists the library's entries by name.
class LibraryWidget : public QWidget
{
    Q_OBJECT

public:
    explicit LibraryWidget(QWidget *parent = nullptr);

    void fillProjects(int id);
    void fillStyleComboBox(int styleId);
    void refreshSelectedItem();

    QListWidget *projectList() const { return m_list; }

signals:
    void newProjectAdded(const QString &url, const QString &name, const QString &menuDescription,
                         int parentId);
    void newGroupAdded(const QString &name, const QString &menuDescription);
    void addScreensSignal(int projectId);
    void addSingleScreenSignal(int projectId, int screenNumber);
    void editProjectSignal(int projectId, bool memberOfGroup);
    void editStylesSignal(int styleId);
    void goMenuStyles();
    void projectDeleted();

private:
    QListWidget *m_list = nullptr;
};
