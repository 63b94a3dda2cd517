#pragma once

#include "ui_LibraryScreenWidget.h"

#include <QWidget>

class QMenu;

// A card of the screens panel: a captured screen of the selected project, or a project of the selected
// group. Its menu leaves it as a signal; the delete asks first.
class LibraryScreenWidget : public QWidget, public Ui::LibraryScreenWidgetClass
{
    Q_OBJECT

public:
    LibraryScreenWidget(bool groupProject, QWidget *parent);
    ~LibraryScreenWidget() override;

    bool isGroupProject() const { return m_groupProject; }
    QMenu *menu() const { return m_menu; }

    void setName(const QString &name);
    void setCreationDate(const QString &text);
    void setPixmap(const QPixmap &pixmap);

signals:
    void duplicateScreen();
    void deleteScreen();
    void duplicateProjectInGroup();
    void deleteProjectInGroup();
    void recaptureScreen();

public slots:
    void onHideMenu();
    void on_ui_menu_clicked();

private:
    void setMenuButtonActive(bool active);

    bool m_groupProject = false;
    QMenu *m_menu = nullptr;
};
