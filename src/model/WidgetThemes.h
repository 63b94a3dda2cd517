#pragma once

#include "model/WidgetThemeSettings.h"

#include <QList>
#include <QObject>
#include <QString>

// The built-in step themes of "widget_themes.json" in the library root, sorted by name. Nothing in
// the program writes the file or changes a theme, so the list hands out const themes only.
class WidgetThemes : public QObject
{
    Q_OBJECT

public:
    // The one list of the program: created with its static data, never destroyed.
    static WidgetThemes *instance();

    // The themes file in the library root.
    static QString filePath();
    // Writes the built-in themes file there when none exists, writable by its owner only.
    static bool installBuiltInFile();

    // Replaces the list by the themes of the file. A file that cannot be read is moved aside, so the
    // built-in file is installed again at the next start.
    bool load();
    void clear();

    // The first theme with the id, or null.
    const WidgetThemeSettings *item(int id) const;
    QList<const WidgetThemeSettings *> themes() const;

    QString errorText() const { return m_errorText; }
    QString movedAsidePath() const { return m_movedAsidePath; }
    // Why the file was moved aside; empty when it was not.
    QString movedAsideReason() const { return m_movedAsideReason; }

    explicit WidgetThemes(QObject *parent = nullptr);
    ~WidgetThemes() override;

private:
    QList<WidgetThemeSettings *> m_themes;
    QString m_errorText;
    QString m_movedAsidePath;
    QString m_movedAsideReason;
};
