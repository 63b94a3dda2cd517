#pragma once

#include <QWidget>

class Document;
class QListWidgetItem;

namespace Ui {
class ScreensLayoutWidgetClass;
}

// The panel over the editor's left edge that lists the document's screens with their thumbnails.
// It is the one place where the current screen is chosen: a click, a double click or the editor's
// previous and next buttons move its current row, and it reports the new screen by screenChanged.
class ScreensLayoutWidget : public QWidget
{
    Q_OBJECT

public:
    ScreensLayoutWidget(Document *document, QWidget *parent);
    ~ScreensLayoutWidget() override;

    void adjustPositionRelativeToParent();
    // Makes a screen's row current without reporting it (the editor stayed on that screen).
    void setCurrentScreen(int number);
    int currentScreen() const;
    int screenCount() const;

public slots:
    void show();
    void nextScreen();
    void previousScreen();
    void on_ui_close_clicked(bool checked = false);
    void on_ui_listWidget_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_ui_listWidget_itemDoubleClicked(QListWidgetItem *item);

signals:
    void screenChanged(int number);
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setRowSelected(QListWidgetItem *item, bool selected);

    Ui::ScreensLayoutWidgetClass *m_ui;
};
