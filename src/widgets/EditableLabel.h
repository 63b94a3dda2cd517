#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// A name shown as a label that turns into a line edit in place on double click. It refuses an empty
// name, the unchanged name and any name that a library entry already bears, silently.
class EditableLabel : public QWidget
{
    Q_OBJECT

public:
    explicit EditableLabel(QWidget *parent = nullptr);

    // Shows the text elided to the label's width, the whole text as tooltip; emits nothing.
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setLabelStyleSheet(const QString &styleSheet);
    void setLineEditStyleSheet(const QString &styleSheet);

public Q_SLOTS:
    void simulateDoubleClick();

Q_SIGNALS:
    void labelChanged(const QString &text);
    void hideEditButton();
    void showEditButton();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private Q_SLOTS:
    void onEditingFinished();

private:
    void openEditor();
    void closeEditor();
    // Takes the proposed name when it passes the checks; false leaves the old name.
    bool acceptName(const QString &name);
    void showText();

    QHBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QString m_text;
};
