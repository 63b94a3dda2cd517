/*
 * Edits the colours and link address of a fixed close button directly on the model object.
 * updateSettings remembers the button and loads the colour buttons and address field with signals
 * blocked; later user edits write onto that button and emit buttonChanged. LinkAddress decides
 * which addresses are allowed: a refused one is stored as an empty address and explained in a hint
 * under the field.
 */
#include "editor/panels/FixedCloseButtonFrame.h"

#include "editor/panels/LinkAddress.h"
#include "editor/panels/PropertySection.h"

#include <QDebug>
#include <QSignalBlocker>

FixedCloseButtonFrame::FixedCloseButtonFrame(QWidget *parent) : QFrame(parent)
{
    m_ui.setupUi(this);
    PropertySections::groupColorButton(m_ui.ui_fixedbutton_color, m_ui.ui_fixedbutton_labelRGB, nullptr,
                                       m_ui.ui_fixedbutton_opacity, m_ui.ui_fixedbutton_editOpacity);
    PropertySections::groupColorButton(m_ui.ui_fixedbutton_backgroundColor, m_ui.ui_fixedbutton_labelRGBBack,
                                       nullptr, m_ui.ui_fixedbutton_backgroundOpacity,
                                       m_ui.ui_fixedbutton_editOpacityBack);
    // Hidden until showAddressHint finds a refused address.
    m_ui.ui_actionUrlHint->hide();
}

FixedCloseButtonFrame::~FixedCloseButtonFrame() = default;

void FixedCloseButtonFrame::updateSettings(StepFlowFixedButton *button)
{
    // A null button is kept too, so later edits update only the hint and write nothing.
    m_button = button;
    if (!button)
        return;
    const QSignalBlocker colour(m_ui.ui_fixedbutton_color);
    const QSignalBlocker background(m_ui.ui_fixedbutton_backgroundColor);
    // Blocked so setText does not run on_ui_actionUrl_textChanged and rewrite the stored address.
    const QSignalBlocker address(m_ui.ui_actionUrl);
    m_ui.ui_fixedbutton_color->setColor(button->property(FlowButtonKey::color).value<QColor>());
    m_ui.ui_fixedbutton_backgroundColor->setColor(
        button->property(FlowButtonKey::backgroundColor).value<QColor>());
    const QString url = button->property(FlowButtonKey::actionUrl).toString();
    m_ui.ui_actionUrl->show();
    m_ui.ui_actionUrl->setText(url);
    m_ui.ui_actionUrl->setReadOnly(false);
    // The hint is set by hand because the blocked field did not report the loaded text.
    showAddressHint(url);
}

void FixedCloseButtonFrame::showAddressHint(const QString &address)
{
    const bool refused = !LinkAddress::isAllowed(address);
    m_ui.ui_actionUrlHint->setText(refused ? LinkAddress::refusedHint() : QString());
    m_ui.ui_actionUrlHint->setVisible(refused);
}

void FixedCloseButtonFrame::on_ui_fixedbutton_color_colorChanged(const QColor &color)
{
    if (!m_button)
        return;
    m_button->setProperty(FlowButtonKey::color, color);
    emit buttonChanged();
}

void FixedCloseButtonFrame::on_ui_fixedbutton_backgroundColor_colorChanged(const QColor &color)
{
    if (!m_button)
        return;
    m_button->setProperty(FlowButtonKey::backgroundColor, color);
    emit buttonChanged();
}

void FixedCloseButtonFrame::on_ui_actionUrl_textChanged(const QString &text)
{
    qDebug() << "void FixedCloseButtonFrame::on_ui_actionUrl_textChanged(const QString &)";
    // The hint follows the typed text even when there is no button to write to.
    showAddressHint(text);
    if (!m_button)
        return;
    // A refused address is stored as empty; if the button already holds no address, nothing is
    // written or emitted, so each refused keystroke does not mark the button changed again.
    const QString stored = LinkAddress::isAllowed(text) ? text : QString();
    if (stored == m_button->property(FlowButtonKey::actionUrl).toString() && stored != text)
        return;
    m_button->setProperty(FlowButtonKey::actionUrl, stored);
    emit buttonChanged();
}
