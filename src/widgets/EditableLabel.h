#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// A name shown as a label that turns into a line edit in place on double click. It refuses an empty
// name and the unchanged name and, for library entries, any name the library's name rule refuses or
// that another entry already bears;
// a refusal is explained in a tip at the edit (nameRefused). Titles of items inside a step switch the
// library check off: they never become folder or published names.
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
    // On by default: names of projects and groups must differ from every library entry.
    void setLibraryNameCheck(bool check) { m_libraryNameCheck = check; }
    bool libraryNameCheck() const { return m_libraryNameCheck; }

public Q_SLOTS:
    void simulateDoubleClick();

Q_SIGNALS:
    void labelChanged(const QString &text);
    // A typed name was refused; reason says why, in words for the user.
    void nameRefused(const QString &reason);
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
    void refuse(const QString &reason);
    void showText();

    QHBoxLayout *m_layout = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QString m_text;
    bool m_libraryNameCheck = true;
    // One explanation per editing session, though Return and the focus loss both try the name.
    bool m_refusalShown = false;
};
