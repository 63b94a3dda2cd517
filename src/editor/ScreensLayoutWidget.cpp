/*
 * Builds a frameless panel that stays on top and lists the document's pages, one list item per
 * page. Each item holds its page number under Qt::UserRole and shows a ScreenLayoutItemWidget row.
 * setRowSelected keeps the rows' highlight in step with the list's current item. An event filter
 * on the parent keeps the panel pinned to the parent's left edge. Changes of the current item made
 * through the list emit screenChanged. setCurrentScreen blocks the list's signals, so it moves the
 * row without reporting it.
 */
#include "editor/ScreensLayoutWidget.h"

#include "editor/ScreenLayoutItemWidget.h"
#include "model/Document.h"
#include "model/DocumentPage.h"
#include "ui_ScreensLayoutWidget.h"

#include <QDebug>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QStyleOption>

ScreensLayoutWidget::ScreensLayoutWidget(Document *document, QWidget *parent)
    : QWidget(parent), m_ui(new Ui::ScreensLayoutWidgetClass)
{
    qDebug() << Q_FUNC_INFO;
    m_ui->setupUi(this);
    // With these flags and WA_ShowWithoutActivating, the panel appears above the editor without
    // taking activation from it.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The panel starts hidden; the show() override places it before it becomes visible.
    QWidget::hide();

    QListWidget *list = m_ui->ui_listWidget;
    // While signals are blocked, clear() and setCurrentRow(0) do not reach
    // on_ui_listWidget_currentItemChanged, so building the panel emits no screenChanged. The
    // previous blocking state is restored at the end.
    const bool blocked = list->blockSignals(true);
    list->clear();
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setDragEnabled(false);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setDropIndicatorShown(false);
    list->setSpacing(10);
    list->setGridSize(QSize(list->viewport()->width(), 138));
    list->setFocusPolicy(Qt::NoFocus);
    list->viewport()->setAcceptDrops(false);

    if (document) {
        m_ui->ui_counter->setText(QStringLiteral("%1 Screens").arg(document->pageCount()));
        // Pages are fetched by numbers 1 to pageCount. Each item stores page->number(), which
        // every later lookup reads. Without a document, the list stays empty and the counter label
        // keeps its form text.
        for (int n = 1; n <= document->pageCount(); ++n) {
            const DocumentPage *page = document->page(n);
            auto *item = new QListWidgetItem;
            auto *row = new ScreenLayoutItemWidget;
            row->setThumbnail(QPixmap::fromImage(page->property(DocumentPage::ThumbnailKey).value<QImage>()));
            // The two leading spaces pad the name inside its label.
            row->setName(QStringLiteral("  ") + page->name());
            item->setData(Qt::UserRole, page->number());
            item->setTextAlignment(Qt::AlignCenter);
            item->setSizeHint(QSize(list->viewport()->width(), 112));
            list->addItem(item);
            list->setItemWidget(item, row);
        }
    }
    if (list->count() > 0) {
        // The slot stays silent while signals are blocked, so the first row is made current and
        // highlighted here by hand.
        list->setCurrentRow(0);
        setRowSelected(list->item(0), true);
    }
    // The filter lets the panel follow the parent's moves, resizes and shows.
    if (parent)
        parent->installEventFilter(this);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(10);
    shadow->setColor(QColor(0, 0, 0, 60));
    shadow->setOffset(4, 1);
    setGraphicsEffect(shadow);
    list->blockSignals(blocked);
}

ScreensLayoutWidget::~ScreensLayoutWidget()
{
    qDebug() << Q_FUNC_INFO;
    delete m_ui;
}

void ScreensLayoutWidget::adjustPositionRelativeToParent()
{
    if (QWidget *owner = parentWidget()) {
        const QRect area = owner->rect();
        // For a parent rect of 0,0 1280x800, the geometry is x 0, y 104, width 200, height 697.
        setGeometry(area.left(), area.top() + 104, 200, area.height() - 103);
    }
}

void ScreensLayoutWidget::show()
{
    adjustPositionRelativeToParent();
    QWidget::show();
}

void ScreensLayoutWidget::setCurrentScreen(int number)
{
    QListWidget *list = m_ui->ui_listWidget;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).toInt() != number)
            continue;
        // The old current item is kept before the row changes. Signals are blocked, so the slot
        // will not unhighlight it and this method does it. A number with no matching row changes
        // nothing.
        QListWidgetItem *previous = list->currentItem();
        const bool blocked = list->blockSignals(true);
        list->setCurrentRow(row);
        list->blockSignals(blocked);
        if (previous && previous != list->item(row))
            setRowSelected(previous, false);
        setRowSelected(list->item(row), true);
        return;
    }
}

int ScreensLayoutWidget::currentScreen() const
{
    const QListWidgetItem *item = m_ui->ui_listWidget->currentItem();
    // Returns 0 when the list has no current item, as when it is empty.
    return item ? item->data(Qt::UserRole).toInt() : 0;
}

int ScreensLayoutWidget::screenCount() const
{
    return m_ui->ui_listWidget->count();
}

void ScreensLayoutWidget::nextScreen()
{
    QListWidget *list = m_ui->ui_listWidget;
    // On the last row this does nothing. Otherwise setCurrentRow emits currentItemChanged, and the
    // slot moves the highlight and emits screenChanged.
    if (list->currentRow() < list->count() - 1)
        list->setCurrentRow(list->currentRow() + 1);
}

void ScreensLayoutWidget::previousScreen()
{
    QListWidget *list = m_ui->ui_listWidget;
    // On the first row, or in an empty list (row -1), this does nothing.
    if (list->currentRow() > 0)
        list->setCurrentRow(list->currentRow() - 1);
}

void ScreensLayoutWidget::on_ui_close_clicked(bool)
{
    emit closeRequested();
}

void ScreensLayoutWidget::on_ui_listWidget_currentItemChanged(QListWidgetItem *current,
                                                              QListWidgetItem *previous)
{
    if (!current)
        return;
    // The new row is highlighted before the old one is cleared. A null current item, as during
    // clear(), is ignored.
    setRowSelected(current, true);
    if (previous && previous != current)
        setRowSelected(previous, false);
    emit screenChanged(current->data(Qt::UserRole).toInt());
}

void ScreensLayoutWidget::on_ui_listWidget_itemDoubleClicked(QListWidgetItem *item)
{
    // This reports the item even when it is already current, so a double click on the current
    // screen still emits screenChanged.
    if (item)
        emit screenChanged(item->data(Qt::UserRole).toInt());
}

bool ScreensLayoutWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        adjustPositionRelativeToParent();
        // The editor page handles these events too (its layout follows a resize).
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void ScreensLayoutWidget::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws its style sheet background only through this PE_Widget
    // primitive.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ScreensLayoutWidget::setRowSelected(QListWidgetItem *item, bool selected)
{
    // qobject_cast yields null when the item has no row widget, so nothing happens then.
    if (auto *row = qobject_cast<ScreenLayoutItemWidget *>(m_ui->ui_listWidget->itemWidget(item)))
        row->setSelected(selected);
}
