#pragma once

#include <QWidget>

class QLabel;
class QWebEngineProfile;

// The step editor page. For now a placeholder that keeps the page stack and its route back working.
class EditorView : public QWidget
{
    Q_OBJECT

public:
    explicit EditorView(QWidget *parent = nullptr);

    void prepareView();
    void setCurrentDocument(int id);
    void updateView();

    // Set by the main window: the persistent profile the editor browses on, and whether the open
    // project is a member of a group.
    QWebEngineProfile *m_pProfile = nullptr;
    bool m_bSubProject = false;

signals:
    void goToLibrary(int id);

private:
    QLabel *m_label = nullptr;
    int m_nDocumentId = -1;
};
