/*
 * A dialog for a grouped project's name and description that combines QDialog with its generated
 * form; the entry id it holds goes to the name check when OK is pressed.
 */
#pragma once

#include "ui_GroupProjectSettingsDialog.h"

#include <QDialog>

// The settings of a project inside a group: its name and description.
class GroupProjectSettingsDialog : public QDialog, public Ui::GroupProjectSettingsDialogClass
{
    Q_OBJECT

public:
    GroupProjectSettingsDialog(const QString &name, const QString &description, QWidget *parent);

    void setEntryId(int id) { m_entryId = id; }

    QString name() const;
    QString description() const;

public slots:
    void accept() override;
    void on_ui_showHelp1_clicked();
    void on_ui_showHelp2_clicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Stays -1 unless setEntryId is called before OK is pressed.
    int m_entryId = -1;
};
