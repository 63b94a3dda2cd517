/*
 * Connects the theme combo box to the step being edited and to the document. The combo lists "User
 * Settings" with id -1, then every theme from WidgetThemes, and each item carries its theme id as
 * data. Picking an item writes the id to the current step and the document, applies that theme to
 * the step, refills the property pages and stores the step's look as document defaults. A new step
 * takes the document's defaults and theme through applyDocumentDefaults. syncThemeComboBox shows
 * the open step's theme under a signal blocker, so showing it does not run the change handler.
 */
#include "editor/EditorView.h"

#include "editor/MediaPage.h"
#include "editor/panels/StepEditContext.h"
#include "model/Document.h"
#include "model/StepLook.h"
#include "model/WidgetThemes.h"

#include <QDebug>
#include <QSignalBlocker>

void EditorView::fillThemeComboBox()
{
    m_ui.ui_theme->clear();
    m_ui.ui_theme->addItem(tr("User Settings"), -1);
    const QSignalBlocker blocker(m_ui.ui_theme);
    for (const WidgetThemeSettings *theme : WidgetThemes::instance()->themes())
        m_ui.ui_theme->addItem(theme->name(), theme->id());
}

void EditorView::on_ui_theme_currentIndexChanged(int index)
{
    if (!m_pCurrentStep || index < 0)
        return;
    // The id -1 of "User Settings" finds no theme in applyThemeSettings, so the step keeps its own
    // settings while the id is still stored.
    const int themeId = m_ui.ui_theme->itemData(index, Qt::UserRole).toInt();
    m_pCurrentStep->setThemeId(themeId);
    if (m_pDocument)
        m_pDocument->setThemeId(themeId);
    applyThemeSettings(themeId, m_pCurrentStep);
    refillPropertyPages();
    storeDocumentDefaults();
    pageChanged();
}

void EditorView::applyThemeSettings(int themeId, StepAction *step)
{
    qDebug() << "void __cdecl EditorView::applyThemeSettings(int,class StepAction *)";
    const WidgetThemeSettings *theme = themeId == -1 ? nullptr : WidgetThemes::instance()->item(themeId);
    if (theme && step)
        applyWidgetTheme(*theme, step);
}

void EditorView::applyThemeMediaSettings(StepAction *step)
{
    const int themeId = step ? step->themeId() : -1;
    const WidgetThemeSettings *theme = themeId == -1 ? nullptr : WidgetThemes::instance()->item(themeId);
    if (theme)
        applyWidgetThemeMedia(*theme, step);
}

void EditorView::applyDocumentDefaults(StepAction *step)
{
    if (!step || !m_pDocument || !copyDocumentDefaults(*m_pDocument, step))
        return;
    applyThemeSettings(m_pDocument->themeId(), step);
    step->setThemeId(m_pDocument->themeId());
}

void EditorView::storeDocumentDefaults()
{
    if (m_pCurrentStep && m_pDocument)
        storeStepLookAsDefaults(*m_pCurrentStep, m_pDocument);
}

void EditorView::syncThemeComboBox()
{
    const int themeId = m_pCurrentStep ? m_pCurrentStep->themeId() : -1;
    const QSignalBlocker blocker(m_ui.ui_theme);
    // An id with no item makes findData return -1, which leaves the combo with nothing selected.
    m_ui.ui_theme->setCurrentIndex(m_ui.ui_theme->findData(themeId, Qt::UserRole));
}

void EditorView::updateMediaSettings()
{
    // The page edits the step it shows.
    m_pEditContext->setStep(m_pCurrentStep);
    m_pMediaPage->updateMediaSettings();
}

void EditorView::fillSizesComboBox(QComboBox *combo, bool withAuto)
{
    MediaPage::fillSizesComboBox(combo, withAuto);
}

void EditorView::refillPropertyPages()
{
    // The Box page's fill also fills the media page of image and video steps.
    fillPropertyPages();
}
