#pragma once

#include <QString>

// Opens the help page shipped with the program in the user's browser.
void openHelpPage();
// The same page, at the section with this anchor.
void openHelpSection(const QString &section);

// Anchors of the help page's sections that dialogs open directly.
namespace HelpSections {
inline const QString MetaTitle = QStringLiteral("meta-title");
inline const QString MetaDescription = QStringLiteral("meta-description");
inline const QString AnalyticsId = QStringLiteral("analytics-id");
inline const QString ProjectSettings = QStringLiteral("project-settings");
} // namespace HelpSections
