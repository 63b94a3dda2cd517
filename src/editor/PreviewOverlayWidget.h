#pragma once

#include <QMutex>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "editor/PreviewPlacement.h"
#include "editor/PreviewPulseWidget.h"
#include "model/Document.h"
#include "model/StepAction.h"
#include "ui_PreviewOverlayWidget.h"

class QGraphicsDropShadowEffect;
class QLayout;

// The live preview of the selected step's box, floating over the captured page: the frame with its
// stroke, corners, pointer arrow and drop shadow, and the contents (progress bar, back and close icons,
// text items, media or lead form fields, custom buttons). It only reads the step.
//
// GUI thread only. The editor sets the step, document, screen number and element rectangle, then calls
// updateDesign(), which rebuilds everything and ends by sizing and showing the widget.
class PreviewOverlayWidget : public QWidget, public Ui::PreviewOverlayWidgetClass
{
    Q_OBJECT

public:
    explicit PreviewOverlayWidget(QWidget *parent = nullptr);
    ~PreviewOverlayWidget() override;

    void setStep(StepAction *step) { m_step = step; }
    StepAction *step() const { return m_step; }
    void setDocument(Document *document) { m_document = document; }
    // 1-based number of the screen holding the step; media files are found in its folder.
    void setPageNumber(int number) { m_pageNumber = number; }
    // The picked element in the page view's coordinates; the editor places the box beside it.
    void setElementRect(const QRect &rect);
    QRect elementRect() const { return m_elementRect; }

    void updateDesign();

    // The side the arrow shows on when the box stands on the other side of the element than the author
    // chose (see PreviewPlacement::reachableBox); it holds while the step's own side is still `chosen`.
    void setArrowSide(const QString &chosen, const QString &side);
    // The arrow as the box shows it now.
    PreviewPlacement::Arrow shownArrow() const;
    // How far the arrow is drawn along its side from its place, so that it ends on the element of a box
    // that moved along that side (see PreviewPlacement::reachableBox).
    void setArrowOffset(int offset);
    int arrowOffset() const { return m_arrowOffset; }

    // Heights the content builders measured, summed by adjustHeight().
    int textsHeight() const { return m_textsHeight; }
    int mediaHeight() const { return m_mediaHeight; }
    int inputFieldsHeight() const { return m_inputFieldsHeight; }
    int buttonsHeight() const { return m_buttonsHeight; }
    QGraphicsDropShadowEffect *dropShadowEffect() const { return m_dropShadowEffect; }
    // The pulsing circle on the element, a sibling over the page; null until a step first shows one.
    PreviewPulseWidget *pulse() const { return m_pulse; }

    static void clearLayout(QLayout *layout);
    static void removeLayoutFromWidget(QWidget *widget);

signals:
    void needsHeightAdjustment();

public slots:
    void adjustHeight();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateFrameDesign();
    void updateProgressBar();
    void updateFixedButtons();
    void updateTexts();
    void updateImagePreview();
    void updateInputFields();
    void updateButtons();
    void paintBox(QWidget *target);
    // Shows the pulse beside a visible preview of an anchored step with its pulse on, else hides it.
    void updatePulse();

    int boxWidth() const;
    int strokeSize() const;

    QPointer<StepAction> m_step;
    QPointer<Document> m_document;
    int m_pageNumber = -1;
    QRect m_elementRect;
    // The step's own arrow side and the side shown in its place; empty for the step's own.
    QString m_chosenSide;
    QString m_shownSide;
    int m_arrowOffset = 0;
    QGraphicsDropShadowEffect *m_dropShadowEffect = nullptr;
    QPointer<PreviewPulseWidget> m_pulse;
    int m_buttonsHeight = 0;
    int m_inputFieldsHeight = 0;
    int m_mediaHeight = 0;
    int m_textsHeight = 0;
    QMutex m_mutex;
};
