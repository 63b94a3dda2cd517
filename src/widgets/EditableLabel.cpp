/*
 * Shows a name in a label and edits it in a line edit that takes the label's place. openEditor
 * swaps the label for the edit, closeEditor swaps back, and acceptName decides whether the typed
 * name replaces m_text. The edit's event filter handles Escape (restore and close), Return or
 * Enter (try the name and close) and focus loss (close), while editingFinished tries the name and
 * closes only on success. The label shows m_text elided to its current width and is elided again
 * on each resize.
 */
#include "widgets/EditableLabel.h"

#include "model/Project.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolTip>

EditableLabel::EditableLabel(QWidget *parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_label(new QLabel(this)), m_edit(new QLineEdit(this))
{
    m_label->setStyleSheet(QStringLiteral("color: rgb(170, 180, 198); font: 700 12px \"Montserrat\";"));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(27, 41, 66); border: none; "
                                         "color: rgb(170, 180, 198); font: 700 12px \"Montserrat\"; }"));
    m_layout->addWidget(m_label);
    m_layout->addWidget(m_edit, 1);
    m_edit->hide();
    connect(m_edit, &QLineEdit::editingFinished, this, &EditableLabel::onEditingFinished);
    // Filtered for Escape, Return, Enter and focus loss.
    m_edit->installEventFilter(this);
    // The label is laid out after the owner sets the name; elide again whenever its width changes.
    m_label->installEventFilter(this);
}

void EditableLabel::setText(const QString &text)
{
    m_text = text;
    showText();
    m_edit->setText(text);
}

void EditableLabel::setLabelStyleSheet(const QString &styleSheet)
{
    m_label->setStyleSheet(styleSheet);
}

void EditableLabel::setLineEditStyleSheet(const QString &styleSheet)
{
    m_edit->setStyleSheet(styleSheet);
}

void EditableLabel::simulateDoubleClick()
{
    openEditor();
}

void EditableLabel::mouseDoubleClickEvent(QMouseEvent *)
{
    openEditor();
}

bool EditableLabel::eventFilter(QObject *watched, QEvent *event)
{
    // A label resize elides again and still falls through, so the event is not consumed.
    if (watched == m_label && event->type() == QEvent::Resize)
        showText();
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);

    if (event->type() == QEvent::FocusOut) {
        closeEditor();
        // Returning false lets the edit process its own focus loss too.
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            m_edit->setText(m_text);
            closeEditor();
            // Consumed, so the edit never sees the key.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The editor closes even when the name is refused; the old name stays and the tip says
            // why.
            acceptName(m_edit->text());
            closeEditor();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditableLabel::onEditingFinished()
{
    // A refused name keeps the editor open so the user can correct it.
    if (acceptName(m_edit->text()))
        closeEditor();
}

void EditableLabel::openEditor()
{
    Q_EMIT hideEditButton();
    // Each editing session may show one refusal again.
    m_refusalShown = false;
    m_label->hide();
    {
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(m_text);
    }
    m_edit->show();
    m_edit->setFocus();
}

void EditableLabel::closeEditor()
{
    m_edit->hide();
    m_label->show();
    Q_EMIT showEditButton();
}

bool EditableLabel::acceptName(const QString &name)
{
    // The unchanged name is turned down without a tip.
    if (name == m_text)
        return false;
    // A name of blanks only counts as empty.
    if (name.trimmed().isEmpty()) {
        refuse(tr("A name cannot be empty."));
        return false;
    }
    if (m_libraryNameCheck) {
        // The library rule judges the simplified name, but the name is stored as typed.
        if (const QString problem = Project::itemNameProblem(name.simplified()); !problem.isEmpty()) {
            refuse(problem);
            return false;
        }
        const Project *library = Project::instance();
        // Without a library instance, the name is turned down without a tip.
        if (!library)
            return false;
        // The own name in another letter case is no clash; the rename itself checks the other entries.
        if (library->nameExists(name) && !Project::sameName(name, m_text)) {
            refuse(tr("\"%1\" is already the name of a project or group. Choose another name.").arg(name));
            return false;
        }
    }
    m_text = name;
    showText();
    Q_EMIT labelChanged(m_text);
    return true;
}

void EditableLabel::refuse(const QString &reason)
{
    if (m_refusalShown)
        return;
    m_refusalShown = true;
    // The tip appears just below the widget's left edge.
    QToolTip::showText(mapToGlobal(QPoint(0, height())), reason, this);
    Q_EMIT nameRefused(reason);
}

void EditableLabel::showText()
{
    // Polishing first applies the style sheet's font before measuring. A label that is not laid
    // out yet has little width, which is why a resize elides again.
    m_label->ensurePolished();
    const QFontMetrics metrics(m_label->font());
    m_label->setText(metrics.elidedText(m_text, Qt::ElideRight, m_label->width()));
    m_label->setToolTip(m_text);
}
